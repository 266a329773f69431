// The receipt on screen, in the section order of the printed one, at the paper's real width.
import type { CSSProperties, ReactNode } from "react";
import { useCurrency } from "../../foundation/tax";
import { isFieldShown, paymentModeLabel, type FieldSwitch, type FieldVisibility, type ReceiptData } from "../escpos";
import { LazyBarcode } from "./LazyBarcode";
import { receiptQrLink } from "./links";
import { QrCodeImage } from "./QrCodeImage";
import { paperWidthOf, type ReceiptTemplate } from "./templates";

export interface ThermalReceiptPreviewProps {
  data: ReceiptData;
  template?: Partial<ReceiptTemplate> | null;
  fieldVisibility?: FieldVisibility | null;
  templateSettings?: { header_content?: string | null; footer_content?: string | null } | null;
  register?: string | null;
  className?: string;
  /** Amount → text; the business currency by default. */
  formatMoney?: (amount: number) => string;
}

const text = (value: unknown): string => (value == null ? "" : String(value));
const number = (value: unknown): number => {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
};
const two = (n: number) => String(n).padStart(2, "0");

function dateParts(value: unknown): { date: string; time: string } {
  if (value == null || value === "") return { date: "", time: "" };
  const d = new Date(value as string);
  if (Number.isNaN(d.getTime())) return { date: "", time: "" };
  return {
    date: `${two(d.getDate())}/${two(d.getMonth() + 1)}/${two(d.getFullYear() % 100)}`,
    time: `${two(d.getHours())}:${two(d.getMinutes())}`,
  };
}

const S = {
  paper: {
    background: "#fff",
    color: "#000",
    fontFamily: "ui-monospace, SFMono-Regular, Menlo, Consolas, 'Courier New', monospace",
    fontSize: 12,
    lineHeight: 1.25,
    minHeight: "100mm",
    padding: "3mm",
    boxSizing: "border-box",
  },
  center: { textAlign: "center" },
  small: { fontSize: 10 },
  tiny: { fontSize: 9 },
  dashed: { borderTop: "1px dashed #000", margin: "4px 0" },
  dotted: { borderTop: "1px dotted #000", margin: "4px 0" },
  row: { display: "flex", justifyContent: "space-between", gap: 4 },
  itemName: { flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" },
  qty: { width: "4ch", textAlign: "right", flexShrink: 0 },
  total: { minWidth: "9ch", textAlign: "right", flexShrink: 0 },
  extras: { fontSize: 10, color: "#666", paddingLeft: 8 },
  totals: { marginLeft: "auto", width: "65%" },
  grandTotal: { fontWeight: 700, fontSize: 14, borderTop: "1px solid #000", marginTop: 2, paddingTop: 2 },
  keepBreaks: { whiteSpace: "pre-line", textAlign: "center" },
} satisfies Record<string, CSSProperties>;

function Line({ left, right, style }: { left: ReactNode; right: ReactNode; style?: CSSProperties }) {
  return (
    <div style={{ ...S.row, ...style }}>
      <span>{left}</span>
      <span>{right}</span>
    </div>
  );
}

export function ThermalReceiptPreview({
  data,
  template,
  fieldVisibility = {},
  templateSettings = {},
  register = "01",
  className,
  formatMoney,
}: ThermalReceiptPreviewProps) {
  const currency = useCurrency();
  const money = (value: unknown) => (formatMoney ? formatMoney(number(value)) : currency.formatAmount(number(value)));
  const show = (field: FieldSwitch) => isFieldShown(fieldVisibility, field);
  const width = paperWidthOf({ template_type: template?.template_type ?? "thermal_80" });
  const business = data.business ?? {};
  const { date, time } = dateParts(data.created_at);
  const items = Array.isArray(data.items) ? data.items : [];
  const payments = Array.isArray(data.payments) ? data.payments : [];
  const customer = data.customer;
  const discount = number(data.discount_amount);
  const invoiceNumber = text(data.invoice_number);
  const qrLink = receiptQrLink(template?.qr_mode ?? "auto", data);
  const header = text(templateSettings?.header_content);
  const footer = text(templateSettings?.footer_content);
  const notes = text(data.notes);

  return (
    <div
      className={className}
      style={{ ...S.paper, width: `${width}mm` }}
      data-testid="thermal-receipt"
      data-paper-width={width}
    >
      <div style={S.center}>
        {show("show_logo") && template?.logo_url ? (
          <img src={template.logo_url} alt="" style={{ height: 64, maxWidth: "100%", objectFit: "contain", filter: "grayscale(100%)" }} />
        ) : null}
        {show("show_business_name") && business.name ? <div style={{ fontWeight: 700, fontSize: 16 }}>{business.name}</div> : null}
        <div style={S.small}>
          {show("show_business_address") && business.address ? <div style={{ whiteSpace: "pre-line" }}>{business.address}</div> : null}
          {show("show_business_phone") && business.phone ? <div>Tel: {business.phone}</div> : null}
          {show("show_business_email") && business.email ? <div>{business.email}</div> : null}
          {show("show_business_tax_id") && business.tax_id ? <div>Tax ID: {business.tax_id}</div> : null}
        </div>
      </div>

      <div style={S.dashed} />
      <div style={S.row}>
        {show("show_invoice_number") ? <span>Inv: {invoiceNumber}</span> : null}
        {show("show_date") ? <span>{date}</span> : null}
        {show("show_time") ? <span>{time}</span> : null}
      </div>
      {show("show_staff_name") ? <div>Staff: {text(data.staff?.full_name)}</div> : null}
      {show("show_register_id") ? <div>Reg: {text(register)}</div> : null}

      {customer && (show("show_customer_name") || show("show_customer_phone")) ? (
        <>
          <div style={S.dotted} />
          {show("show_customer_name") ? <div>Cust: {text(customer.name)}</div> : null}
          {show("show_customer_phone") && customer.phone ? <div>Ph: {customer.phone}</div> : null}
        </>
      ) : null}

      <div style={S.dashed} />
      <div style={{ ...S.row, fontWeight: 700 }}>
        <span style={S.itemName}>Item</span>
        {show("show_quantity") ? <span style={S.qty}>Qty</span> : null}
        <span style={S.total}>Total</span>
      </div>
      {items.map((item, i) => {
        const quantity = number(item?.quantity);
        const sku = show("show_sku") && item?.sku ? `(${item.sku}) ` : "";
        const unit = show("show_unit_price") && quantity > 1 ? `@${money(item?.unit_price)} ` : "";
        return (
          <div key={i} data-testid="receipt-item">
            <div style={S.row}>
              <span style={S.itemName}>{text(item?.name || item?.description)}</span>
              {show("show_quantity") ? <span style={S.qty}>{text(item?.quantity ?? "")}</span> : null}
              <span style={S.total}>{money(item?.total_amount)}</span>
            </div>
            {sku || unit ? (
              <div style={S.extras}>
                {sku}
                {unit}
              </div>
            ) : null}
          </div>
        );
      })}

      <div style={S.dashed} />
      <div style={S.totals}>
        {show("show_subtotal") ? <Line left="Subtotal:" right={money(data.subtotal)} /> : null}
        {show("show_discount") && discount > 0 ? <Line left="Discount:" right={`-${money(discount)}`} /> : null}
        {show("show_tax") ? <Line left="Tax:" right={money(data.tax_amount)} /> : null}
        {show("show_total") ? <Line left="Total:" right={money(data.total_amount)} style={S.grandTotal} /> : null}
      </div>

      {show("show_payment_method") && payments.length > 0 ? (
        <div>
          <div style={{ fontWeight: 700, marginTop: 4 }}>Payment Method</div>
          {payments.map((p, i) => (
            <Line key={i} left={paymentModeLabel(p?.payment_mode)} right={money(p?.amount)} />
          ))}
        </div>
      ) : null}

      <div style={S.dashed} />

      {show("show_barcode") && invoiceNumber ? (
        <div style={S.center}>
          <LazyBarcode value={invoiceNumber} height={34} moduleWidth={1.4} />
          <div style={S.tiny}>{invoiceNumber}</div>
        </div>
      ) : null}

      {qrLink ? (
        <div style={{ ...S.center, marginTop: 4 }}>
          <QrCodeImage value={qrLink} size={100} />
          <div style={S.small}>Scan to {data.status === "Paid" ? "View Receipt" : "Pay"}</div>
        </div>
      ) : null}

      {header.trim() ? <div style={{ ...S.keepBreaks, fontWeight: 700, marginTop: 4 }}>{header}</div> : null}
      {footer.trim() ? <div style={{ ...S.keepBreaks, marginTop: 4 }}>{footer}</div> : null}
      {show("show_notes") && notes.trim() ? (
        <>
          <div style={S.dotted} />
          <div style={{ ...S.keepBreaks, fontStyle: "italic" }}>Note: {notes}</div>
        </>
      ) : null}

      <div style={{ ...S.center, ...S.tiny, color: "#888", marginTop: 6 }}>Powered by Kelvora</div>
    </div>
  );
}
