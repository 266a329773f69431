// Inputs of the golden byte streams in fixtures/. `writeFixtures.mjs` writes the files from
// these; the tests compare the encoder's output with them.
import type { PrinterTestPageOptions, ReceiptData, ReceiptEncodeOptions } from "../index";

export const GOLDEN_RECEIPT: ReceiptData = {
  id: "7d9f7a0e-3c1b-4f7e-9a51-2b8c1d0e4f11",
  invoice_number: "INV-000123",
  created_at: "2025-03-05T14:07:00",
  status: "Unpaid",
  business: {
    name: "Corner Café",
    address: "12 Station Road, Old Market Square, Springfield 40211",
    phone: "+91 98765 43210",
    email: "hello@corner.example",
    tax_id: "29ABCDE1234F1Z5",
  },
  staff: { full_name: "Asha Rao" },
  customer: { name: "Ravi Kumar", phone: "98450 12345" },
  items: [
    { name: "Masala Chai", quantity: 2, unit_price: 40, total_amount: 80, sku: "TEA-01" },
    {
      name: "Extra Large Blueberry Muffin With Crumble Topping",
      quantity: 1,
      unit_price: "150.5",
      total_amount: "150.5",
      sku: "BAK-17",
    },
    { name: "", description: "Gift wrap", quantity: 3, unit_price: 10, total_amount: 30 },
  ],
  subtotal: 260.5,
  discount_amount: "20",
  tax_amount: 12.03,
  total_amount: 252.53,
  payments: [
    { payment_mode: "cash", amount: 200 },
    { payment_mode: "upi", amount: "52.53" },
  ],
  notes: "Table 4 – no sugar in the chai",
};

const rupees = (n: number) => `\u20B9${n.toFixed(2)}`;

const shared: ReceiptEncodeOptions = {
  register: "Front 1",
  header: "Thank you for visiting!",
  footer: "Goods once sold are exchanged within 7 days with the bill.",
  qrMode: "auto",
  baseUrl: "https://shop.example",
};

export const GOLDEN_58: ReceiptEncodeOptions = { ...shared, paperWidth: 58, formatMoney: rupees, openDrawer: true };
export const GOLDEN_80: ReceiptEncodeOptions = { ...shared, paperWidth: 80 };

export const TEST_PAGE: PrinterTestPageOptions = {
  paperWidth: 80,
  printerName: "Receipt-USB",
  businessName: "Corner Café and Bakery",
  register: "Front 1",
  agent: "Kelvora Desktop",
};

/** The clock the test page is built at (local time). */
export const TEST_PAGE_TIME = new Date(2025, 2, 5, 14, 7, 0);

/** Hex text of a byte stream, 32 bytes to a line. */
export function toHexLines(bytes: Uint8Array): string {
  const lines: string[] = [];
  for (let at = 0; at < bytes.length; at += 32) {
    lines.push(Array.from(bytes.subarray(at, at + 32), (b) => b.toString(16).padStart(2, "0")).join(""));
  }
  return lines.join("\n") + "\n";
}

export function fromHexLines(hex: string): Uint8Array {
  const clean = hex.replace(/\s+/g, "");
  const out = new Uint8Array(clean.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(clean.slice(i * 2, i * 2 + 2), 16);
  return out;
}
