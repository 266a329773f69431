// The store the owner (or an accountant) is looking at. "__all__" means every store and is never
// sent to the back end as a store id.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { useStaffAuth } from "../auth";

export const ALL_STORES = "__all__";
export const ACTIVE_STORE_KEY = "active_store_id";

export interface ActiveStoreState {
  activeStoreId: string | null;
  setActiveStore: (storeId: string | null, businessId?: string | null) => void;
}

export function readActiveStoreSelection(): { id: string; biz: string | null } | null {
  try {
    const raw = localStorage.getItem(ACTIVE_STORE_KEY);
    if (!raw) return null;
    if (raw.startsWith("{")) {
      const v = JSON.parse(raw) as { id?: unknown; biz?: unknown };
      return typeof v.id === "string" ? { id: v.id, biz: typeof v.biz === "string" ? v.biz : null } : null;
    }
    return { id: raw, biz: null }; // a bare id from older versions
  } catch {
    return null;
  }
}

const ActiveStoreContext = createContext<ActiveStoreState | null>(null);

export function ActiveStoreProvider({ children }: { children: ReactNode }) {
  const [selected, setSelected] = useState<string | null>(() => {
    const s = readActiveStoreSelection();
    return s && s.id !== ALL_STORES ? s.id : null;
  });
  const setActiveStore = useCallback((storeId: string | null, businessId: string | null = null) => {
    try {
      localStorage.setItem(ACTIVE_STORE_KEY, JSON.stringify({ id: storeId ?? ALL_STORES, biz: businessId }));
    } catch {
      // storage unavailable: the selection lasts as long as the page
    }
    setSelected(storeId && storeId !== ALL_STORES ? storeId : null);
  }, []);
  const value = useMemo(() => ({ activeStoreId: selected, setActiveStore }), [selected, setActiveStore]);
  return <ActiveStoreContext.Provider value={value}>{children}</ActiveStoreContext.Provider>;
}

export function useActiveStoreContext(): ActiveStoreState {
  const ctx = useContext(ActiveStoreContext);
  if (!ctx) throw new Error("useActiveStoreContext must be used inside ActiveStoreProvider");
  return ctx;
}

/** An accountant's or owner's active store; another staff member's own store. */
export function useEffectiveStoreId(): string | null {
  const { activeStoreId } = useActiveStoreContext();
  const staff = useStaffAuth();
  if (staff.staffUser && !staff.isCA) return staff.store_id;
  return activeStoreId && activeStoreId !== ALL_STORES ? activeStoreId : null;
}
