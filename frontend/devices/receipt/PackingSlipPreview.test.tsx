import { render, screen } from "@testing-library/react";
import { PackingSlipPreview } from "./PackingSlipPreview";

vi.mock("../../foundation/data", () => ({ supabase: {} }));

describe("PackingSlipPreview", () => {
  it("lays out an A4 slip with the order, its items and the signature fields", () => {
    render(
      <PackingSlipPreview
        data={{ id: "o1", order_number: "SO-12", items: [{ name: "Lamp", sku: "L-1", quantity: 2 }, { description: "Bulb", quantity: 4 }], notes: "Fragile" }}
      />,
    );
    const slip = screen.getByTestId("packing-slip");
    expect(slip.style.width).toBe("210mm");
    expect(slip.style.minHeight).toBe("297mm");
    for (const text of ["Packing Slip", "FULFILLMENT DOCUMENT", "Item Details", "SKU", "Quantity", "Fragile", "Packed By", "Checked By"]) {
      expect(screen.getByText(text)).toBeInTheDocument();
    }
    expect(slip).toHaveTextContent("Order # SO-12");
    expect(screen.getAllByTestId("packing-slip-item").map((row) => row.textContent)).toEqual(["LampL-12", "Bulb—4"]);
  });

  const origin = window.location.origin;
  it.each([
    ["order_lookup", `${origin}/orders/o1`],
    ["auto", `${origin}/orders/o1`],
    ["invoice", `${origin}/invoices/o1`],
  ])("links its QR code for %s", (qr_mode, link) => {
    render(<PackingSlipPreview data={{ id: "o1" }} template={{ qr_mode }} />);
    expect(screen.getByTestId("receipt-qr")).toHaveAttribute("data-value", link);
  });
});
