// The current business's currency, for every page of the signed-in shell.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useAuthState } from "../auth";
import { currencyInfo, formatCurrency, setCurrentCurrencyCode } from "./currency";

export interface CurrencyState {
  currencyCode: string;
  currencySymbol: string;
  currencyName: string;
  /** Shows another currency on this page (the staff portal uses the selected client's). */
  setCurrency: (code: string | null | undefined) => void;
  formatAmount: (amount: unknown) => string;
}

function stateFor(code: string, setCurrency: CurrencyState["setCurrency"]): CurrencyState {
  const info = currencyInfo(code);
  return {
    currencyCode: info.code,
    currencySymbol: info.symbol,
    currencyName: info.name,
    setCurrency,
    formatAmount: (amount) => formatCurrency(amount, info.code),
  };
}

const CurrencyContext = createContext<CurrencyState>(stateFor("USD", setCurrentCurrencyCode));

export function CurrencyProvider({ children }: { children: ReactNode }) {
  const { business } = useAuthState();
  const businessCurrency = business?.currency || "USD";
  const [code, setCode] = useState(() => currencyInfo(businessCurrency).code);

  // The business's currency wins whenever the business (or its currency) changes.
  useEffect(() => {
    const c = currencyInfo(businessCurrency).code;
    setCode(c);
    setCurrentCurrencyCode(c);
  }, [business?.id, businessCurrency]);

  const setCurrency = useCallback((next: string | null | undefined) => {
    const c = currencyInfo(next).code;
    setCode(c);
    setCurrentCurrencyCode(c);
  }, []);

  const value = useMemo(() => stateFor(code, setCurrency), [code, setCurrency]);
  return <CurrencyContext.Provider value={value}>{children}</CurrencyContext.Provider>;
}

export const useCurrency = (): CurrencyState => useContext(CurrencyContext);
