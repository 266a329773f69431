// Thermal receipt templates: the rows of `app_invoice_templates` of type "thermal_receipt",
// turned into what the preview and the printers need.
import { useQuery } from "@tanstack/react-query";
import { supabase } from "../../foundation/data";
import type { FieldVisibility } from "../escpos";

export type ThermalTemplateType = "thermal_58" | "thermal_80";

export interface ReceiptTemplate {
  id?: string | null;
  template_name?: string | null;
  template_type: ThermalTemplateType;
  /** "none", "payment", "auto"; any other value links to the receipt view. */
  qr_mode: string;
  logo_url: string | null;
  header_content: string | null;
  footer_content: string | null;
  /** The receipt's field switches. */
  layout_config: FieldVisibility;
  is_default: boolean;
}

export const TEMPLATE_COLUMNS =
  "id, template_name, template_slug, template_type, description, template_html, template_css, template_config, layout_config, is_default, created_at";

export const BUILTIN_RECEIPT_TEMPLATE: Readonly<ReceiptTemplate> = Object.freeze({
  template_type: "thermal_80",
  qr_mode: "auto",
  logo_url: null,
  header_content: null,
  footer_content: null,
  layout_config: Object.freeze({}),
  is_default: false,
});

function record(value: unknown): Record<string, unknown> {
  return value != null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function present(value: unknown): boolean {
  return value !== undefined && value !== null && value !== "";
}

function textOrNull(value: unknown): string | null {
  return present(value) ? String(value) : null;
}

/** One template row as a receipt template. */
export function toReceiptTemplate(row: unknown): ReceiptTemplate {
  const r = record(row);
  const config = record(r.template_config);
  const layout = record(config.layout);
  const width = [layout.width, config.paper_width].find(present);
  const widthText = width === undefined ? "80mm" : String(width);
  return {
    id: textOrNull(r.id),
    template_name: textOrNull(r.template_name),
    template_type: widthText.startsWith("58") ? "thermal_58" : "thermal_80",
    qr_mode: present(config.qr_mode) ? String(config.qr_mode) : "auto",
    logo_url: textOrNull(config.logo_url),
    header_content: textOrNull(config.header_content),
    footer_content: textOrNull(config.footer_content),
    layout_config: record(r.layout_config) as FieldVisibility,
    is_default: r.is_default === true,
  };
}

/** Every thermal receipt template; an empty list when they cannot be read. */
export async function fetchThermalTemplates(): Promise<ReceiptTemplate[]> {
  try {
    const { data, error } = await supabase
      .from("app_invoice_templates")
      .select(TEMPLATE_COLUMNS)
      .eq("template_type", "thermal_receipt")
      .order("created_at", { ascending: true });
    if (error) throw error;
    return Array.isArray(data) ? data.map(toReceiptTemplate) : [];
  } catch (error) {
    console.error("Error fetching thermal templates:", error);
    return [];
  }
}

/** The default template, else the first, else the built-in one. */
export function pickReceiptTemplate(templates: readonly ReceiptTemplate[] | null | undefined): ReceiptTemplate {
  const list = templates ?? [];
  return list.find((t) => t.is_default) ?? list[0] ?? BUILTIN_RECEIPT_TEMPLATE;
}

export function paperWidthOf(template: Pick<ReceiptTemplate, "template_type"> | null | undefined): 58 | 80 {
  return template?.template_type === "thermal_58" ? 58 : 80;
}

/** The print page style: a page as wide as the receipt paper, without margins. */
export function receiptPageStyle(template: Pick<ReceiptTemplate, "template_type"> | null | undefined): string {
  return `@page{size:${paperWidthOf(template)}mm auto;margin:0} body{margin:0}`;
}

export const thermalTemplatesKey = ["thermal-receipt-templates"] as const;

/**
 * The receipt template in use. Until the templates arrive, and when they cannot be read, the
 * built-in template stands in, so printing never waits on them.
 */
export function useReceiptTemplate(): { template: ReceiptTemplate; templates: ReceiptTemplate[]; loading: boolean } {
  const query = useQuery({ queryKey: thermalTemplatesKey, queryFn: fetchThermalTemplates, staleTime: 5 * 60_000 });
  const templates = query.data ?? [];
  return { template: pickReceiptTemplate(templates), templates, loading: query.isLoading };
}
