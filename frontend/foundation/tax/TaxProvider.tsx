// The current business's tax system and rates, for every page of the signed-in shell.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useAuthState, type Business } from "../auth";
import { supabase } from "../data/client";
import { invalidateAfterTaxConfig } from "../data";
import { applyTax, type TaxApplication } from "./applyTax";
import { isTaxSystemId, taxSystemById, taxSystemForCountry, type TaxCategory, type TaxSystem } from "./catalogue";
import { suggestTaxRate } from "./suggest";

export interface SaveResult {
  success: boolean;
  error?: string;
}

export interface TaxState {
  taxSystem: TaxSystem;
  activeSystemId: string;
  defaultRate: number;
  taxInclusive: boolean;
  taxNumber: string;
  loading: boolean;
  rateOptions: number[];
  taxCategories: TaxCategory[];
  taxLabel: string;
  invoiceLabel: string;
  taxIdLabel: string;
  getTaxLabel: () => string;
  getInvoiceLabel: () => string;
  getTaxIdLabel: () => string;
  applyTax: (amount: unknown, rate?: unknown, interstate?: boolean) => TaxApplication;
  getSuggestedRate: (name?: string | null, description?: string | null) => number;
  saveTaxConfig: (systemId: string, defaultRate: number, inclusive: boolean) => Promise<SaveResult>;
}

export interface TaxConfig {
  systemId: string;
  defaultRate: number;
  inclusive: boolean;
  taxNumber: string;
}

const numberOrNull = (v: unknown): number | null => {
  if (v === null || v === undefined || v === "") return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};

/**
 * The tax settings a business record implies: its stored system unless that is "none" (or not a
 * system we know), else its country's; its own default rate, else the system's.
 */
export function taxConfigOf(business: Partial<Business> | null | undefined): TaxConfig {
  const stored = business?.tax_system;
  const system =
    isTaxSystemId(stored) && stored !== "none" ? taxSystemById(stored) : taxSystemForCountry(business?.country ?? null);
  return {
    systemId: system.id,
    defaultRate: numberOrNull(business?.default_tax_rate) ?? system.defaultRate ?? 0,
    inclusive: business?.tax_inclusive === true,
    taxNumber: typeof business?.tax_id === "string" ? business.tax_id : "",
  };
}

function buildState(
  config: TaxConfig,
  loading: boolean,
  saveTaxConfig: TaxState["saveTaxConfig"],
): TaxState {
  const system = taxSystemById(config.systemId);
  const taxLabel = system.shortName;
  const invoiceLabel = system.invoiceLabel;
  const taxIdLabel = system.taxIdLabel || "Tax ID";
  return {
    taxSystem: system,
    activeSystemId: system.id,
    defaultRate: config.defaultRate,
    taxInclusive: config.inclusive,
    taxNumber: config.taxNumber,
    loading,
    rateOptions: [...new Set(system.rates)].sort((a, b) => a - b),
    taxCategories: system.categories,
    taxLabel,
    invoiceLabel,
    taxIdLabel,
    getTaxLabel: () => taxLabel,
    getInvoiceLabel: () => invoiceLabel,
    getTaxIdLabel: () => taxIdLabel,
    applyTax: (amount, rate, interstate = false) =>
      applyTax(amount, rate === undefined || rate === null ? config.defaultRate : rate, system, interstate),
    getSuggestedRate: (name, description) => {
      if (system.id === "none") return 0;
      if (!name?.trim() && !description?.trim()) return config.defaultRate;
      return suggestTaxRate(name, description, system).rate;
    },
    saveTaxConfig,
  };
}

const noBusiness = async (): Promise<SaveResult> => ({ success: false, error: "No business is loaded." });

const TaxContext = createContext<TaxState>(buildState(taxConfigOf(null), false, noBusiness));

export function TaxProvider({ children }: { children: ReactNode }) {
  const auth = useAuthState();
  const queryClient = useQueryClient();
  const business = auth.business;

  const base = useMemo(
    () => taxConfigOf(business),
    // Only the fields the tax settings depend on; other business edits leave them alone.
    [business?.id, business?.country, business?.tax_system, business?.default_tax_rate, business?.tax_inclusive, business?.tax_id],
  );
  const baseKey = JSON.stringify([business?.id ?? null, base]);
  // What was saved from this page, until the business record read back reflects it.
  const [saved, setSaved] = useState<{ forKey: string; config: TaxConfig } | null>(null);
  const config = saved && saved.forKey === baseKey ? saved.config : base;

  const businessId = business?.id ?? null;
  const { updateBusiness, refreshProfile } = auth;

  const saveTaxConfig = useCallback(
    async (systemId: string, defaultRate: number, inclusive: boolean): Promise<SaveResult> => {
      if (!businessId) return noBusiness();
      if (!isTaxSystemId(systemId)) return { success: false, error: `Unknown tax system: ${systemId}` };
      const rate = Number(defaultRate);
      if (!Number.isFinite(rate) || rate < 0) return { success: false, error: "The tax rate must be a number of 0 or more." };
      const patch = { tax_system: systemId, default_tax_rate: rate, tax_inclusive: !!inclusive };
      try {
        const { error } = await supabase.from("businesses").update(patch).eq("id", businessId);
        if (error) return { success: false, error: error.message || "Could not save the tax settings." };
      } catch (e) {
        return { success: false, error: e instanceof Error ? e.message : "Could not save the tax settings." };
      }
      // What a fresh read of the business will give (a stored "none" still yields the country's system).
      setSaved({ forKey: baseKey, config: taxConfigOf({ ...business, ...patch }) });
      updateBusiness?.(patch);
      // The settings are saved; a failed refresh only delays other screens catching up.
      try {
        await invalidateAfterTaxConfig(queryClient, businessId);
        await refreshProfile();
      } catch (e) {
        console.error("[TaxProvider] refresh after saving the tax settings failed:", e);
      }
      return { success: true };
    },
    [business, businessId, baseKey, queryClient, updateBusiness, refreshProfile],
  );

  const loading = auth.loading || (!!auth.user && !business && auth.backgroundLoading);
  const value = useMemo(() => buildState(config, loading, saveTaxConfig), [config, loading, saveTaxConfig]);
  return <TaxContext.Provider value={value}>{children}</TaxContext.Provider>;
}

export const useTax = (): TaxState => useContext(TaxContext);
