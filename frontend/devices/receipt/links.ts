// Where the codes on receipts and documents lead.
import { publicWebUrl } from "../../foundation/app";

/** Public address of the app without a trailing slash. */
export function publicBase(): string {
  return publicWebUrl().replace(/\/+$/, "");
}

const idOf = (id: unknown) => (id == null || id === "" ? "preview" : encodeURIComponent(String(id)));

/**
 * The receipt's QR link: the payment page for "payment", and for "auto" until the receipt is
 * paid; the receipt view otherwise. Null for "none".
 */
export function receiptQrLink(qrMode: string | null | undefined, receipt: { id?: unknown; status?: unknown }, base = publicBase()): string | null {
  const mode = qrMode ?? "auto";
  if (mode === "none") return null;
  const paid = receipt.status === "Paid";
  const pay = mode === "payment" || (mode === "auto" && !paid);
  return `${base}/${pay ? "pay" : "invoices"}/${idOf(receipt.id)}`;
}

/** The packing slip's QR link: the order lookup for "order_lookup" and "auto", else the invoice. */
export function packingSlipQrLink(qrMode: string | null | undefined, id: unknown, base = publicBase()): string {
  const mode = qrMode ?? "auto";
  return `${base}/${mode === "order_lookup" || mode === "auto" ? "orders" : "invoices"}/${idOf(id)}`;
}
