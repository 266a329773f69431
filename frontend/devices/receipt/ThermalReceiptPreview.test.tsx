import { render, screen, within } from "@testing-library/react";
import type { ReceiptData } from "../escpos";
import { ThermalReceiptPreview } from "./ThermalReceiptPreview";

vi.mock("../../foundation/data", () => ({ supabase: {} }));

const money = (n: number) => `$${n.toFixed(2)}`;

const receipt: ReceiptData = {
  id: "inv-1",
  invoice_number: "INV-0042",
  created_at: "2026-03-05T09:07:00",
  status: "Paid",
  business: { name: "Corner Shop", address: "1 High St", phone: "555-0100", tax_id: "TX-9" },
  staff: { full_name: "Ada" },
  customer: { name: "Bo", phone: null },
  items: [
    { name: "Tea", quantity: 2, unit_price: 1.5, total_amount: 3, sku: "T-1" },
    { name: "", description: "Cake slice", quantity: 1, unit_price: 4, total_amount: 4 },
  ],
  subtotal: 7,
  discount_amount: 0,
  tax_amount: 0.7,
  total_amount: 7.7,
  payments: [{ payment_mode: "cash", amount: 5 }, { payment_mode: "gift_card", amount: 2.7 }],
  notes: "Thanks\nsee you",
};

describe("ThermalReceiptPreview", () => {
  it.each([
    ["thermal_58", "58mm"],
    ["thermal_80", "80mm"],
  ] as const)("is exactly as wide as %s paper", (type, width) => {
    render(<ThermalReceiptPreview data={receipt} template={{ template_type: type }} formatMoney={money} />);
    expect(screen.getByTestId("thermal-receipt").style.width).toBe(width);
  });

  it("shows every section with data under an empty layout", async () => {
    render(
      <ThermalReceiptPreview
        data={receipt}
        template={{ template_type: "thermal_80", qr_mode: "auto" }}
        templateSettings={{ header_content: "Open daily", footer_content: "No refunds" }}
        register="Till 3"
        formatMoney={money}
      />,
    );
    const paper = screen.getByTestId("thermal-receipt");
    for (const line of ["Corner Shop", "1 High St", "Tel: 555-0100", "Tax ID: TX-9", "Inv: INV-0042", "05/03/26", "09:07", "Staff: Ada", "Reg: Till 3", "Cust: Bo", "Open daily", "No refunds", "Powered by Kelvora"]) {
      expect(within(paper).getByText(line)).toBeInTheDocument();
    }
    expect(within(paper).queryByText(/^Ph:/)).toBeNull();
    expect(within(paper).queryByText("Discount:")).toBeNull();

    const [tea, cake] = screen.getAllByTestId("receipt-item");
    expect(tea).toHaveTextContent("Tea2$3.00(T-1) @$1.50");
    expect(cake).toHaveTextContent("Cake slice1$4.00");
    expect(cake).not.toHaveTextContent("@");
    expect(paper).toHaveTextContent("Payment MethodCash$5.00Gift Card$2.70");
    expect(paper).toHaveTextContent("Total:$7.70");
    expect(within(paper).getByText(/^Note: Thanks/).textContent).toBe("Note: Thanks\nsee you");
    expect(await screen.findByTestId("receipt-barcode")).toHaveAttribute("aria-label", "Barcode INV-0042");
  });

  it("keeps the invoice, staff and register lines when their values are missing", () => {
    render(<ThermalReceiptPreview data={{ items: [] }} formatMoney={money} />);
    const paper = screen.getByTestId("thermal-receipt");
    expect(within(paper).getByText("Inv:")).toBeInTheDocument();
    expect(within(paper).getByText("Staff:")).toBeInTheDocument();
    expect(within(paper).getByText("Reg: 01")).toBeInTheDocument();
    expect(screen.queryByTestId("receipt-barcode")).toBeNull();
  });

  it("hides what the switches turn off", () => {
    const off = {
      show_business_name: false,
      show_invoice_number: false,
      show_staff_name: false,
      show_register_id: false,
      show_customer_name: false,
      show_customer_phone: false,
      show_quantity: false,
      show_sku: false,
      show_unit_price: false,
      show_total: false,
      show_payment_method: false,
      show_barcode: false,
      show_notes: false,
    };
    render(<ThermalReceiptPreview data={{ ...receipt, discount_amount: 1 }} fieldVisibility={off} formatMoney={money} />);
    const paper = screen.getByTestId("thermal-receipt");
    for (const gone of ["Corner Shop", /^Inv:/, /^Staff:/, /^Reg:/, /^Cust:/, "Qty", /T-1/, /@/, "Total:", "Payment Method", /^Note:/]) {
      expect(within(paper).queryByText(gone)).toBeNull();
    }
    expect(paper).toHaveTextContent("Discount:-$1.00");
    expect(screen.queryByTestId("receipt-barcode")).toBeNull();
  });

  const origin = window.location.origin;
  it.each([
    ["auto, unpaid", "auto", { id: "r1", status: "Sent" }, `${origin}/pay/r1`, "Scan to Pay"],
    ["auto, paid", "auto", { id: "r1", status: "Paid" }, `${origin}/invoices/r1`, "Scan to View Receipt"],
    ["payment, paid", "payment", { id: "r1", status: "Paid" }, `${origin}/pay/r1`, "Scan to View Receipt"],
    ["other mode", "view", { id: "r1" }, `${origin}/invoices/r1`, "Scan to Pay"],
    ["no id", "auto", {}, `${origin}/pay/preview`, "Scan to Pay"],
    ["none", "none", { id: "r1" }, null, null],
  ])("QR code: %s", (_, qr_mode, data, link, caption) => {
    render(<ThermalReceiptPreview data={data} template={{ qr_mode }} formatMoney={money} />);
    const qr = screen.queryByTestId("receipt-qr");
    expect(qr?.getAttribute("data-value") ?? null).toBe(link);
    if (caption) expect(screen.getByText(caption)).toBeInTheDocument();
    else expect(screen.queryByText(/^Scan to/)).toBeNull();
  });
});
