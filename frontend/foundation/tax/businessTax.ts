// Tax settings of a business other than the signed-in one (an accountant's client), and how
// its banner names them.
import { supabase } from "../data/client";
import { isTaxSystemId, taxSystemById, taxSystemForCountry } from "./catalogue";

export interface BusinessTaxSettings {
  business_id: string;
  tax_system: string | null;
  tax_id: string | null;
  country: string | null;
  default_tax_rate: number | null;
  tax_inclusive: boolean | null;
  business_registration_number: string | null;
}

const COLUMNS = "id, tax_system, tax_id, country, default_tax_rate, tax_inclusive, business_registration_number";

const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const num = (v: unknown): number | null => {
  if (v === null || v === undefined || v === "") return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};

function normalise(businessId: string, row: Record<string, unknown>): BusinessTaxSettings {
  return {
    business_id: text(row.business_id) ?? text(row.id) ?? businessId,
    tax_system: text(row.tax_system),
    tax_id: text(row.tax_id),
    country: text(row.country),
    default_tax_rate: num(row.default_tax_rate),
    tax_inclusive: typeof row.tax_inclusive === "boolean" ? row.tax_inclusive : null,
    business_registration_number: text(row.business_registration_number),
  };
}

/**
 * Reads a business's tax settings through `get_business_tax_settings`; when that call is
 * refused or missing, reads the business row directly (which row access permits).
 */
export async function loadBusinessTaxSettings(
  businessId: string,
): Promise<{ data: BusinessTaxSettings | null; error: string | null }> {
  if (!businessId) return { data: null, error: "businessId required" };
  try {
    const { data, error } = await supabase.rpc("get_business_tax_settings", { p_business_id: businessId });
    const row = Array.isArray(data) ? data[0] : data;
    if (!error && row && typeof row === "object") return { data: normalise(businessId, row as Record<string, unknown>), error: null };
    if (error) console.warn("[businessTax] get_business_tax_settings failed, reading the business row:", error.message);
  } catch (e) {
    console.warn("[businessTax] get_business_tax_settings failed, reading the business row:", e);
  }
  try {
    const { data, error } = await supabase.from("businesses").select(COLUMNS).eq("id", businessId).maybeSingle();
    if (error) return { data: null, error: error.message || "Could not read the tax settings." };
    if (!data) return { data: null, error: null };
    return { data: normalise(businessId, data as Record<string, unknown>), error: null };
  } catch (e) {
    return { data: null, error: e instanceof Error ? e.message : "Could not read the tax settings." };
  }
}

/**
 * The banner's tax-system label and registration-number label: a known stored system's short
 * label, else the country's; without a system, the raw stored id (or "none") and "Tax ID".
 */
export function taxBannerLabels(settings: Pick<BusinessTaxSettings, "tax_system" | "country"> | null | undefined): {
  label: string;
  idLabel: string;
} {
  const stored = settings?.tax_system ?? null;
  const system =
    isTaxSystemId(stored) && stored !== "none" ? taxSystemById(stored) : taxSystemForCountry(settings?.country ?? null);
  if (system.id === "none") return { label: stored || "none", idLabel: "Tax ID" };
  return { label: system.bannerLabel, idLabel: system.bannerIdLabel };
}
