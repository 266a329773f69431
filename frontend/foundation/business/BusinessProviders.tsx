// Business type of the current business, as the screens read it.
import { createContext, useContext, useMemo, type ReactNode } from "react";
import { useAuthState } from "../auth";

export interface BusinessTypeState {
  businessType: string;
  typeLabel: string;
}

const BusinessTypeContext = createContext<BusinessTypeState>({ businessType: "retail", typeLabel: "Retail" });

export function BusinessTypeProvider({ children }: { children: ReactNode }) {
  const { business } = useAuthState();
  const type = (business?.business_type as string | undefined) || "retail";
  const value = useMemo(() => ({ businessType: type, typeLabel: type.charAt(0).toUpperCase() + type.slice(1) }), [type]);
  return <BusinessTypeContext.Provider value={value}>{children}</BusinessTypeContext.Provider>;
}

export const useBusinessType = () => useContext(BusinessTypeContext);
