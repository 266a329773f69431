// The packing slip: the A4 sibling of the receipt, for orders being packed and checked.
import type { CSSProperties } from "react";
import { packingSlipQrLink } from "./links";
import { QrCodeImage } from "./QrCodeImage";

type Text = string | null | undefined;

export interface PackingSlipItem {
  name?: Text;
  description?: Text;
  sku?: Text;
  quantity?: number | string | null;
}

export interface PackingSlipData {
  id?: Text;
  order_number?: Text;
  invoice_number?: Text;
  created_at?: Text;
  business?: { name?: Text; address?: Text; phone?: Text; email?: Text } | null;
  customer?: { name?: Text; phone?: Text; email?: Text; address?: Text } | null;
  shipping_address?: Text;
  items?: PackingSlipItem[] | null;
  notes?: Text;
  terms?: Text;
}

export interface PackingSlipPreviewProps {
  data: PackingSlipData;
  template?: { qr_mode?: Text; logo_url?: Text } | null;
  className?: string;
}

const cell: CSSProperties = { padding: "6px 8px", borderBottom: "1px solid #ddd", textAlign: "left" };
const head: CSSProperties = { ...cell, borderBottom: "2px solid #000", fontSize: 11, textTransform: "uppercase" };
const label: CSSProperties = { fontSize: 10, color: "#555", textTransform: "uppercase", letterSpacing: 0.5 };

function formatDate(value: Text): string {
  if (!value) return "";
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? "" : d.toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric" });
}

export function PackingSlipPreview({ data, template, className }: PackingSlipPreviewProps) {
  const items = Array.isArray(data.items) ? data.items : [];
  const business = data.business ?? {};
  const customer = data.customer ?? null;
  const address = data.shipping_address || customer?.address;
  const qrLink = packingSlipQrLink(template?.qr_mode ?? "auto", data.id);

  return (
    <div
      className={className}
      data-testid="packing-slip"
      style={{
        width: "210mm",
        minHeight: "297mm",
        padding: "15mm",
        boxSizing: "border-box",
        background: "#fff",
        color: "#000",
        fontFamily: "system-ui, -apple-system, 'Segoe UI', Roboto, sans-serif",
        fontSize: 12,
      }}
    >
      <div style={{ display: "flex", justifyContent: "space-between", alignItems: "flex-start", gap: 16 }}>
        <div>
          {template?.logo_url ? <img src={template.logo_url} alt="" style={{ height: 48, marginBottom: 8 }} /> : null}
          {business.name ? <div style={{ fontWeight: 700, fontSize: 16 }}>{business.name}</div> : null}
          {business.address ? <div style={{ whiteSpace: "pre-line" }}>{business.address}</div> : null}
          {business.phone ? <div>{business.phone}</div> : null}
          {business.email ? <div>{business.email}</div> : null}
        </div>
        <div style={{ textAlign: "right" }}>
          <div style={{ fontSize: 24, fontWeight: 700 }}>Packing Slip</div>
          <div style={{ ...label, marginBottom: 8 }}>FULFILLMENT DOCUMENT</div>
          <div>
            <span style={label}>Order # </span>
            {data.order_number || data.invoice_number || ""}
          </div>
          <div>
            <span style={label}>Date </span>
            {formatDate(data.created_at)}
          </div>
        </div>
      </div>

      {customer || address ? (
        <div style={{ marginTop: 16 }}>
          <div style={label}>Ship To</div>
          {customer?.name ? <div style={{ fontWeight: 600 }}>{customer.name}</div> : null}
          {address ? <div style={{ whiteSpace: "pre-line" }}>{address}</div> : null}
          {customer?.phone ? <div>{customer.phone}</div> : null}
          {customer?.email ? <div>{customer.email}</div> : null}
        </div>
      ) : null}

      <table style={{ width: "100%", borderCollapse: "collapse", marginTop: 20 }}>
        <thead>
          <tr>
            <th style={head}>Item Details</th>
            <th style={head}>SKU</th>
            <th style={{ ...head, textAlign: "right" }}>Quantity</th>
          </tr>
        </thead>
        <tbody>
          {items.map((item, i) => (
            <tr key={i} data-testid="packing-slip-item">
              <td style={cell}>
                <div style={{ fontWeight: 600 }}>{item?.name || item?.description || ""}</div>
                {item?.name && item?.description ? <div style={{ color: "#555" }}>{item.description}</div> : null}
              </td>
              <td style={cell}>{item?.sku || "—"}</td>
              <td style={{ ...cell, textAlign: "right" }}>{item?.quantity ?? ""}</td>
            </tr>
          ))}
        </tbody>
      </table>

      {data.notes ? (
        <div style={{ marginTop: 16 }}>
          <div style={label}>Notes</div>
          <div style={{ whiteSpace: "pre-line" }}>{data.notes}</div>
        </div>
      ) : null}
      {data.terms ? (
        <div style={{ marginTop: 12 }}>
          <div style={label}>Terms</div>
          <div style={{ whiteSpace: "pre-line" }}>{data.terms}</div>
        </div>
      ) : null}

      <div style={{ display: "flex", justifyContent: "space-between", alignItems: "flex-end", marginTop: 40, gap: 24 }}>
        {["Packed By", "Checked By"].map((who) => (
          <div key={who} style={{ flex: 1 }}>
            <div style={{ borderBottom: "1px solid #000", height: 32 }} />
            <div style={label}>{who}</div>
          </div>
        ))}
        <QrCodeImage value={qrLink} size={90} />
      </div>
    </div>
  );
}
