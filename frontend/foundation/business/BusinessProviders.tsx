// The business type of the current business, as the screens read it, and the upkeep of the
// business time zone that runs wherever a business is loaded.
import { createContext, useContext, useMemo, type ReactNode } from "react";
import { useAuthState } from "../auth";
import { businessTypeProfile, type BusinessTypeProfile } from "./businessTypes";
import { useBusinessTimeZoneUpkeep } from "./timeZoneUpkeep";

const BusinessTypeContext = createContext<BusinessTypeProfile>(businessTypeProfile(null));

export function BusinessTypeProvider({ children }: { children: ReactNode }) {
  const { business } = useAuthState();
  useBusinessTimeZoneUpkeep();
  const category = business?.category ?? null;
  const industry = business?.industry ?? null;
  const type = business?.business_type ?? null;
  const value = useMemo(() => businessTypeProfile({ category, industry, business_type: type }), [category, industry, type]);
  return <BusinessTypeContext.Provider value={value}>{children}</BusinessTypeContext.Provider>;
}

export const useBusinessType = (): BusinessTypeProfile => useContext(BusinessTypeContext);
