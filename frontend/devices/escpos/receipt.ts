// The receipt record and its ESC/POS layout, and the printer test page.
import {
  ALIGN_CENTER,
  ALIGN_LEFT,
  appendCode128,
  appendQrCode,
  BOLD_OFF,
  BOLD_ON,
  CODEPAGE_CP437,
  DRAWER_KICK,
  EscPosBuilder,
  FEED_AND_PARTIAL_CUT,
  INIT,
  SIZE_DBL_BOTH,
  SIZE_NORMAL,
} from "./commands";
import { printableText } from "./encoding";
import { charsPerLine, formatReceiptDate, paymentModeLabel, twoColumn, wrapText } from "./layout";

/** A number as stored (number or numeric text); anything else reads as 0. */
export type Amount = number | string | null;
type Text = string | null;

export interface ReceiptItem {
  name?: Text;
  description?: Text;
  quantity?: Amount;
  unit_price?: Amount;
  total_amount?: Amount;
  sku?: Text;
}

export interface ReceiptPayment {
  payment_mode?: Text;
  amount?: Amount;
}

/** One receipt, with the field names of the back end's invoices; every field may be missing. */
export interface ReceiptData {
  id?: Text;
  invoice_number?: Text;
  created_at?: Text;
  /** Only the exact value "Paid" counts as paid. */
  status?: Text;
  business?: {
    name?: Text;
    address?: Text;
    phone?: Text;
    email?: Text;
    tax_id?: Text;
  } | null;
  staff?: { full_name?: Text } | null;
  customer?: { name?: Text; phone?: Text } | null;
  items?: ReceiptItem[] | null;
  subtotal?: Amount;
  discount_amount?: Amount;
  tax_amount?: Amount;
  total_amount?: Amount;
  payments?: ReceiptPayment[] | null;
  notes?: Text;
}

export const FIELD_SWITCHES = [
  "show_logo",
  "show_business_name",
  "show_business_address",
  "show_business_phone",
  "show_business_email",
  "show_business_tax_id",
  "show_invoice_number",
  "show_date",
  "show_time",
  "show_staff_name",
  "show_register_id",
  "show_customer_name",
  "show_customer_phone",
  "show_quantity",
  "show_sku",
  "show_unit_price",
  "show_subtotal",
  "show_discount",
  "show_tax",
  "show_total",
  "show_payment_method",
  "show_barcode",
  "show_notes",
] as const;

export type FieldSwitch = (typeof FIELD_SWITCHES)[number];

/**
 * Switches that hide single receipt fields (a template's `layout_config`). A switch is on
 * unless its value is exactly `false`, so an empty map shows everything.
 */
export type FieldVisibility = { readonly [K in FieldSwitch]?: unknown };

export function isFieldShown(visibility: FieldVisibility | null | undefined, field: FieldSwitch): boolean {
  return visibility?.[field] !== false;
}

export type QrMode = "none" | "payment" | "auto" | "view";

export interface ReceiptEncodeOptions {
  /** 58 gives 32 characters per line; anything else 48. Default 80. */
  paperWidth?: number | string | null;
  fieldVisibility?: FieldVisibility | null;
  /** Amount → text; without it amounts print with two decimals and no symbol. */
  formatMoney?: ((amount: number) => string) | null;
  /** Register name for the "Reg:" line. */
  register?: Text;
  header?: Text;
  footer?: Text;
  /** "none" (default), "payment", "auto"; anything else links to the invoice view. */
  qrMode?: QrMode | (string & {}) | null;
  /** Public web address the QR links start with. */
  baseUrl?: Text;
  /** false leaves out the final feed-and-cut. */
  cut?: boolean;
  /** true appends the drawer kick after the cut. */
  openDrawer?: boolean;
}

const POWERED_BY = "Powered by Kelvora";

function amount(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** Printable text of a value, "" when missing. */
function text(value: unknown): string {
  return printableText(value);
}

/**
 * Two texts as one line when both fit with a space between them; otherwise `left` on its
 * own line and `right` flush right under it, so that neither is cut.
 */
function columns(left: string, right: string, width: number): string[] {
  if (left.length + 1 + right.length <= width) return [twoColumn(left, right, width)];
  if (!right) return [left];
  return [left, twoColumn("", right, width)];
}

/** The columns taken by the quantity and line total next to an item name. */
const ITEM_COLUMNS = 12;

function appendItem(
  b: EscPosBuilder,
  item: ReceiptItem,
  width: number,
  show: (f: FieldSwitch) => boolean,
  money: (v: unknown) => string,
): void {
  const rawName = [item.name, item.description].find((v) => v != null && String(v).trim() !== "");
  const name = text(rawName ?? "Item");
  const quantity = amount(item.quantity);
  const total = money(item.total_amount);

  // The quantity and total sit in the last 11 columns, the column before them stays blank,
  // and the name wraps in the columns left of that.
  const block = ITEM_COLUMNS - 1;
  let right = total;
  if (show("show_quantity")) {
    const qty = text(String(quantity));
    right = qty.length + 1 + total.length <= block ? twoColumn(qty, total, block) : `${qty} ${total}`;
  }
  let nameWidth = width - ITEM_COLUMNS;
  let ownLine = false;
  if (right.length > block) {
    // Wide amounts: narrow the name while it keeps half the line, else give them a line.
    if (width - 1 - right.length >= Math.floor(width / 2)) nameWidth = width - 1 - right.length;
    else ownLine = true;
  }
  const names = wrapText(name, nameWidth);
  if (ownLine) {
    for (const n of names) b.line(n);
    b.line(twoColumn("", right, width));
  } else {
    b.line(twoColumn(names[0], right, width));
    for (let i = 1; i < names.length; i++) b.line(names[i]);
  }

  const extras: string[] = [];
  const sku = text(item.sku);
  if (show("show_sku") && sku) extras.push(`(${sku})`);
  if (show("show_unit_price") && quantity > 1) extras.push(`@${money(item.unit_price)}`);
  if (extras.length) b.line(`  ${extras.join(" ")}`);
}

function wrappedLines(b: EscPosBuilder, value: string, width: number): void {
  for (const l of wrapText(value, width)) b.line(l);
}

/** The ESC/POS bytes of one receipt. */
export function buildReceiptEscPos(receipt: ReceiptData, options: ReceiptEncodeOptions = {}): Uint8Array {
  if (receipt == null || typeof receipt !== "object") {
    throw new Error("buildReceiptEscPos: receipt data is required");
  }
  const opts = options ?? {};
  const W = charsPerLine(opts.paperWidth ?? 80);
  const SEP = "-".repeat(W);
  const visibility = opts.fieldVisibility;
  const show = (f: FieldSwitch) => isFieldShown(visibility, f);
  const format = typeof opts.formatMoney === "function" ? opts.formatMoney : null;
  const money = (v: unknown) => {
    const n = amount(v);
    return text(format ? format(n) : n.toFixed(2));
  };
  const b = new EscPosBuilder();

  b.raw(INIT).raw(CODEPAGE_CP437).raw(ALIGN_CENTER);

  const business = receipt.business ?? {};
  const businessName = text(business.name);
  if (show("show_business_name") && businessName) {
    b.raw(SIZE_DBL_BOTH).raw(BOLD_ON).line(businessName).raw(BOLD_OFF).raw(SIZE_NORMAL);
  }
  const address = text(business.address);
  if (show("show_business_address") && address) wrappedLines(b, address, W);
  const phone = text(business.phone);
  if (show("show_business_phone") && phone) b.line(`Tel: ${phone}`);
  const email = text(business.email);
  if (show("show_business_email") && email) b.line(email);
  const taxId = text(business.tax_id);
  if (show("show_business_tax_id") && taxId) b.line(`Tax ID: ${taxId}`);

  b.raw(ALIGN_LEFT).line(SEP);

  const invoiceNumber = text(receipt.invoice_number);
  const date = show("show_date") ? text(formatReceiptDate(receipt.created_at)) : "";
  if (show("show_invoice_number") && invoiceNumber) {
    for (const l of columns(`Inv: ${invoiceNumber}`, date, W)) b.line(l);
  } else if (show("show_date")) {
    b.line(date);
  }

  const staffName = text(receipt.staff?.full_name);
  if (show("show_staff_name") && staffName) b.line(`Staff: ${staffName}`);
  const register = text(opts.register);
  if (show("show_register_id") && register) b.line(`Reg: ${register}`);

  const customer = receipt.customer;
  if (customer && (show("show_customer_name") || show("show_customer_phone"))) {
    const customerName = text(customer.name);
    if (show("show_customer_name") && customerName) b.line(`Cust: ${customerName}`);
    const customerPhone = text(customer.phone);
    if (show("show_customer_phone") && customerPhone) b.line(`Ph: ${customerPhone}`);
  }

  b.line(SEP)
    .raw(BOLD_ON)
    .line(twoColumn("Item", show("show_quantity") ? "Qty      Total" : "Total", W))
    .raw(BOLD_OFF);
  const items = Array.isArray(receipt.items) ? receipt.items : [];
  for (const item of items) appendItem(b, item ?? {}, W, show, money);

  b.line(SEP);
  if (show("show_subtotal")) b.line(twoColumn("", `Subtotal: ${money(receipt.subtotal)}`, W));
  const discount = amount(receipt.discount_amount);
  if (show("show_discount") && discount > 0) b.line(twoColumn("", `Discount: -${money(discount)}`, W));
  if (show("show_tax")) b.line(twoColumn("", `Tax: ${money(receipt.tax_amount)}`, W));
  if (show("show_total")) {
    b.raw(BOLD_ON).line(twoColumn("", `TOTAL: ${money(receipt.total_amount)}`, W)).raw(BOLD_OFF);
  }

  const payments = Array.isArray(receipt.payments) ? receipt.payments : [];
  if (show("show_payment_method") && payments.length > 0) {
    b.line(SEP).raw(BOLD_ON).line("Payment").raw(BOLD_OFF);
    for (const p of payments) {
      for (const l of columns(text(paymentModeLabel(p?.payment_mode)), money(p?.amount), W)) b.line(l);
    }
  }

  b.line(SEP);

  if (show("show_barcode") && invoiceNumber) appendCode128(b, invoiceNumber);

  const qrMode = opts.qrMode ?? "none";
  const baseUrl = opts.baseUrl == null ? "" : String(opts.baseUrl);
  const id = receipt.id == null ? "" : String(receipt.id);
  if (qrMode !== "none" && baseUrl && id) {
    const paid = receipt.status === "Paid";
    const pay = qrMode === "payment" || (qrMode === "auto" && !paid);
    b.raw(ALIGN_CENTER);
    appendQrCode(b, `${baseUrl}${pay ? "/pay/" : "/invoices/"}${id}`, 5);
    b.line(paid ? "Scan to View Receipt" : "Scan to Pay");
  }

  b.raw(ALIGN_CENTER);
  const header = text(opts.header);
  if (header.trim()) wrappedLines(b, header, W);
  const footer = text(opts.footer);
  if (footer.trim()) wrappedLines(b, footer, W);
  const notes = text(receipt.notes);
  if (show("show_notes") && notes.trim()) {
    b.newline();
    wrappedLines(b, `Note: ${notes}`, W);
  }

  b.newline().line(POWERED_BY).newline(3);
  if (opts.cut !== false) b.raw(FEED_AND_PARTIAL_CUT);
  if (opts.openDrawer === true) b.raw(DRAWER_KICK);
  return b.toUint8Array();
}

export interface PrinterTestPageOptions {
  paperWidth?: number | string | null;
  printerName?: Text;
  businessName?: Text;
  register?: Text;
  /** Label of the print path in use, such as the desktop program's name. */
  agent?: Text;
  openDrawer?: boolean;
}

/** The page printed by "Test print": what the printer is, the paper width and the charset. */
export function buildPrinterTestPage(options: PrinterTestPageOptions = {}): Uint8Array {
  const opts = options ?? {};
  const paper = charsPerLine(opts.paperWidth) === 32 ? 58 : 80;
  const W = charsPerLine(paper);
  const SEP = "-".repeat(W);
  const b = new EscPosBuilder();

  b.raw(INIT).raw(CODEPAGE_CP437).raw(ALIGN_CENTER);
  const businessName = text(opts.businessName);
  if (businessName.trim()) {
    b.raw(SIZE_DBL_BOTH).raw(BOLD_ON);
    wrappedLines(b, businessName, Math.floor(W / 2));
    b.raw(BOLD_OFF).raw(SIZE_NORMAL);
  }
  b.raw(BOLD_ON).line("PRINTER TEST").raw(BOLD_OFF).raw(ALIGN_LEFT).line(SEP);

  const rows: [string, string][] = [
    ["Printer", text(opts.printerName).trim() || "System default"],
    ["Paper", `${paper} mm / ${W} cols`],
  ];
  const register = text(opts.register);
  if (register.trim()) rows.push(["Register", register]);
  const agent = text(opts.agent);
  if (agent.trim()) rows.push(["Agent", agent]);
  rows.push(["Time", formatReceiptDate()]);
  for (const [label, value] of rows) for (const l of columns(label, value, W)) b.line(l);

  b.line(SEP)
    .line("0123456789".repeat(Math.ceil(W / 10)).slice(0, W))
    .line("Charset: \u00C4 \u00E9 \u00FC \u00DF \u00A3 \u00A5 \u20AC")
    .line(SEP);
  b.raw(ALIGN_CENTER)
    .line("If you can read this, the printer")
    .line("is connected and the paper width")
    .line("is set correctly.");
  b.newline().line(POWERED_BY).newline(3).raw(FEED_AND_PARTIAL_CUT);
  if (opts.openDrawer === true) b.raw(DRAWER_KICK);
  return b.toUint8Array();
}
