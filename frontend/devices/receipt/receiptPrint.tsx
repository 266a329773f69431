// The browser print path of a receipt: a receipt kept off screen, printed on a page as wide as
// the receipt paper. Reprints from the transaction history go this way too.
import { forwardRef, useCallback, useEffect, useRef, useState } from "react";
import type { ReceiptData, ReceiptItem, ReceiptPayment } from "../escpos";
import { loadBarcode } from "./LazyBarcode";
import { printInFrame } from "./printHtml";
import { receiptPageStyle, type ReceiptTemplate } from "./templates";
import { ThermalReceiptPreview, type ThermalReceiptPreviewProps } from "./ThermalReceiptPreview";

export const OFFSCREEN_STYLE = { position: "absolute", left: -9999, top: 0 } as const;

/** "Receipt-{invoice number}" on the sale-complete screen, "Receipt" without one. */
export function receiptDocumentTitle(invoiceNumber?: string | null): string {
  return invoiceNumber ? `Receipt-${invoiceNumber}` : "Receipt";
}

function escapeHtml(value: string): string {
  return value.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** A print document holding the element's content, with the receipt's title and page style. */
export function receiptPrintDocument(element: Element, title: string, pageStyle: string): string {
  return (
    `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>` +
    `<style>${pageStyle} *{-webkit-print-color-adjust:exact;print-color-adjust:exact}</style></head>` +
    `<body>${element.innerHTML}</body></html>`
  );
}

/** Prints the receipt kept in `element`; false when there is no element to print. */
export function printReceiptElement(
  element: Element | null | undefined,
  { title, template }: { title: string; template?: Pick<ReceiptTemplate, "template_type"> | null },
): boolean {
  if (!element) return false;
  printInFrame(receiptPrintDocument(element, title, receiptPageStyle(template)), title);
  return true;
}

/** The receipt off screen, ready to be printed; the register shows as "01" without one. */
export const OffscreenReceipt = forwardRef<HTMLDivElement, ThermalReceiptPreviewProps>(function OffscreenReceipt(
  props,
  ref,
) {
  return (
    <div ref={ref} style={OFFSCREEN_STYLE} aria-hidden="true">
      <ThermalReceiptPreview {...props} register={props.register || "01"} />
    </div>
  );
});

/**
 * The `browserTrigger` of a screen that keeps an `OffscreenReceipt` under `ref`: prints it with
 * the given title and the template's page width.
 */
export function useReceiptPrintTrigger({
  title,
  template,
}: {
  title: string;
  template?: Pick<ReceiptTemplate, "template_type"> | null;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const settings = useRef({ title, template });
  settings.current = { title, template };
  useEffect(() => {
    void loadBarcode().catch(() => undefined);
  }, []);
  const trigger = useCallback(() => {
    if (!printReceiptElement(ref.current, settings.current)) throw new Error("receipt is not ready to print");
  }, []);
  return { ref, trigger };
}

/** A transaction as the history stores it; every field may be missing. */
export interface StoredTransaction {
  id?: string | null;
  invoice_number?: string | null;
  transaction_date?: string | null;
  created_at?: string | null;
  customer?: { name?: string | null; phone?: string | null } | null;
  customer_name?: string | null;
  customer_phone?: string | null;
  staff?: { full_name?: string | null } | null;
  items?: ReceiptItem[] | null;
  invoice_items?: ReceiptItem[] | null;
  subtotal?: number | string | null;
  sub_total?: number | string | null;
  tax_amount?: number | string | null;
  discount_amount?: number | string | null;
  total_amount?: number | string | null;
  payments?: ReceiptPayment[] | null;
  payment_method?: string | null;
  notes?: string | null;
  status?: string | null;
}

const given = <T,>(...values: T[]): T | undefined => values.find((v) => v !== undefined && v !== null);

/** The receipt record of a stored transaction, for a reprint. */
export function transactionToReceiptData(tx: StoredTransaction, businessName?: string | null): ReceiptData {
  const customer =
    tx.customer ??
    (tx.customer_name || tx.customer_phone ? { name: tx.customer_name ?? null, phone: tx.customer_phone ?? null } : null);
  const items = Array.isArray(tx.items) && tx.items.length ? tx.items : Array.isArray(tx.invoice_items) ? tx.invoice_items : [];
  const payments =
    Array.isArray(tx.payments) && tx.payments.length
      ? tx.payments
      : [{ payment_mode: tx.payment_method ?? null, amount: tx.total_amount ?? 0 }];
  return {
    id: tx.id ?? null,
    invoice_number: tx.invoice_number ?? null,
    created_at: given(tx.transaction_date, tx.created_at) ?? null,
    customer,
    staff: tx.staff ?? null,
    items,
    subtotal: given(tx.subtotal, tx.sub_total, tx.total_amount) ?? 0,
    tax_amount: tx.tax_amount ?? 0,
    discount_amount: tx.discount_amount ?? 0,
    total_amount: tx.total_amount ?? 0,
    payments,
    notes: tx.notes ?? null,
    status: tx.status ?? null,
    business: { name: businessName ?? null },
  };
}

/**
 * Reprints from the transaction history: `reprint(tx)` sets the record, the print starts once
 * the record and the template are both there, and the record is cleared after printing. Render
 * `receipt` somewhere on the page. Reprints always use the browser.
 */
export function useReceiptReprint({
  template,
  businessName,
  register,
  formatMoney,
}: {
  template: ReceiptTemplate | null | undefined;
  businessName?: string | null;
  register?: string | null;
  formatMoney?: (amount: number) => string;
}) {
  const [record, setRecord] = useState<ReceiptData | null>(null);
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!record || !template) return;
    let live = true;
    // Give the barcode drawing a moment to arrive so that the printed receipt carries it.
    loadBarcode()
      .catch(() => undefined)
      .then(() => new Promise((resolve) => setTimeout(resolve, 0)))
      .then(() => {
        if (!live) return;
        printReceiptElement(ref.current, { title: receiptDocumentTitle(), template });
        setRecord(null);
      });
    return () => {
      live = false;
    };
  }, [record, template]);

  const reprint = useCallback(
    (tx: StoredTransaction) => setRecord(transactionToReceiptData(tx, businessName)),
    [businessName],
  );

  const receipt =
    record && template ? (
      <OffscreenReceipt
        ref={ref}
        data={record}
        template={template}
        fieldVisibility={template.layout_config}
        templateSettings={template}
        register={register}
        formatMoney={formatMoney}
      />
    ) : null;

  return { reprint, receipt, pending: record !== null };
}
