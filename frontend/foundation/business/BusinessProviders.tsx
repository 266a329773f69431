// Business type, tax and currency of the current business, as the screens read them.
import { createContext, useContext, useMemo, type ReactNode } from "react";
import { useAuthState } from "../auth";

export interface BusinessTypeState {
  businessType: string;
  typeLabel: string;
}
export interface TaxState {
  taxSystemId: string | null;
  taxRate: number;
}
export interface CurrencyState {
  currencyCode: string;
}

const BusinessTypeContext = createContext<BusinessTypeState>({ businessType: "retail", typeLabel: "Retail" });
const TaxContext = createContext<TaxState>({ taxSystemId: null, taxRate: 0 });
const CurrencyContext = createContext<CurrencyState>({ currencyCode: "USD" });

export function BusinessTypeProvider({ children }: { children: ReactNode }) {
  const { business } = useAuthState();
  const type = (business?.business_type as string | undefined) || "retail";
  const value = useMemo(() => ({ businessType: type, typeLabel: type.charAt(0).toUpperCase() + type.slice(1) }), [type]);
  return <BusinessTypeContext.Provider value={value}>{children}</BusinessTypeContext.Provider>;
}

export function TaxProvider({ children }: { children: ReactNode }) {
  const { business } = useAuthState();
  const settings = (business?.settings ?? {}) as { tax_system?: string; tax_rate?: number };
  const value = useMemo(
    () => ({ taxSystemId: settings.tax_system ?? null, taxRate: Number(settings.tax_rate ?? 0) || 0 }),
    [settings.tax_system, settings.tax_rate],
  );
  return <TaxContext.Provider value={value}>{children}</TaxContext.Provider>;
}

export function CurrencyProvider({ children }: { children: ReactNode }) {
  const { business } = useAuthState();
  const code = business?.currency || "USD";
  const value = useMemo(() => ({ currencyCode: code }), [code]);
  return <CurrencyContext.Provider value={value}>{children}</CurrencyContext.Provider>;
}

export const useBusinessType = () => useContext(BusinessTypeContext);
export const useTax = () => useContext(TaxContext);
export const useCurrency = () => useContext(CurrencyContext);
