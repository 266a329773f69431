import { act, render, waitFor } from "@testing-library/react";
import {
  OffscreenReceipt,
  receiptDocumentTitle,
  transactionToReceiptData,
  useReceiptPrintTrigger,
  useReceiptReprint,
  type StoredTransaction,
} from "./receiptPrint";
import { toReceiptTemplate } from "./templates";

vi.mock("../../foundation/data", () => ({ supabase: {} }));

describe("transactionToReceiptData", () => {
  const base: StoredTransaction = { id: "t1", invoice_number: "INV-7", total_amount: 12, created_at: "2026-01-02T10:00:00Z" };

  it.each([
    ["sub-total from the alternative field", { sub_total: 10 }, { subtotal: 10 }],
    ["sub-total from the total", {}, { subtotal: 12 }],
    ["a stored zero sub-total", { subtotal: 0, sub_total: 10 }, { subtotal: 0 }],
    ["the transaction date first", { transaction_date: "2026-01-01" }, { created_at: "2026-01-01" }],
    ["missing tax and discount", {}, { tax_amount: 0, discount_amount: 0 }],
    ["the invoice items", { invoice_items: [{ name: "Pen" }] }, { items: [{ name: "Pen" }] }],
    ["one payment of the total", { payment_method: "card" }, { payments: [{ payment_mode: "card", amount: 12 }] }],
    ["the stored payments", { payments: [{ payment_mode: "cash", amount: 12 }] }, { payments: [{ payment_mode: "cash", amount: 12 }] }],
    ["customer from name and phone", { customer_name: "Bo", customer_phone: "555" }, { customer: { name: "Bo", phone: "555" } }],
    ["no customer", {}, { customer: null }],
  ])("%s", (_, extra, expected) => {
    expect(transactionToReceiptData({ ...base, ...extra }, "Corner Shop")).toMatchObject({
      ...expected,
      id: "t1",
      invoice_number: "INV-7",
      total_amount: 12,
      business: { name: "Corner Shop" },
    });
  });
});

/** Captures the hidden print frame the receipt goes into. */
function watchFrames() {
  const frames: HTMLIFrameElement[] = [];
  const append = document.body.appendChild.bind(document.body);
  vi.spyOn(document.body, "appendChild").mockImplementation(<T extends Node>(node: T): T => {
    if (node instanceof HTMLIFrameElement) frames.push(node);
    return append(node);
  });
  return frames;
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("receipt print trigger", () => {
  it("prints the off-screen receipt with its title and a page as wide as the paper", () => {
    vi.useFakeTimers();
    const frames = watchFrames();
    const template = toReceiptTemplate({ template_config: { layout: { width: "58mm" } } });
    function Screen({ onTrigger }: { onTrigger: (t: () => void) => void }) {
      const { ref, trigger } = useReceiptPrintTrigger({ title: receiptDocumentTitle("INV-7"), template });
      onTrigger(trigger);
      return <OffscreenReceipt ref={ref} data={{ invoice_number: "INV-7" }} template={template} formatMoney={String} />;
    }
    let trigger = () => {};
    const view = render(<Screen onTrigger={(t) => (trigger = t)} />);
    const offscreen = view.container.firstElementChild as HTMLElement;
    expect(offscreen.style.left).toBe("-9999px");

    trigger();
    const doc = frames[0].contentDocument!;
    expect(doc.title).toBe("Receipt-INV-7");
    expect(doc.querySelector("style")!.textContent).toContain("@page{size:58mm auto;margin:0} body{margin:0}");
    expect(doc.body.textContent).toContain("Reg: 01");
    expect(doc.body.querySelector("[data-paper-width='58']")).not.toBeNull();
  });

  it("reprints through the browser once the record and template are ready, then clears it", async () => {
    const frames = watchFrames();
    const template = toReceiptTemplate({});
    let api: ReturnType<typeof useReceiptReprint> | null = null;
    function History({ ready }: { ready: boolean }) {
      api = useReceiptReprint({ template: ready ? template : null, businessName: "Corner Shop" });
      return <>{api.receipt}</>;
    }
    const view = render(<History ready={false} />);

    act(() => api!.reprint({ invoice_number: "INV-8", total_amount: 3 }));
    expect(api!.pending).toBe(true);
    expect(frames).toHaveLength(0);

    view.rerender(<History ready />);
    await waitFor(() => expect(api!.pending).toBe(false));
    expect(frames).toHaveLength(1);
    const doc = frames[0].contentDocument!;
    expect(doc.title).toBe("Receipt");
    expect(doc.body.textContent).toContain("Corner Shop");
    expect(doc.body.textContent).toContain("Inv: INV-8");
  });
});
