// The store the owner (or an accountant) is looking at. "__all__" means every store: it shows as
// no active store and is never sent to the back end as a store id.
import { createContext, useCallback, useContext, useMemo, useSyncExternalStore, type ReactNode } from "react";
import { useAuthState, useStaffAuth } from "../auth";
import { ALL_STORES, readStoredSelection, setActiveStore as saveSelection, subscribeStoreSelection } from "./stores";

export interface ActiveStoreState {
  /** The selected store; null for none or all stores. */
  activeStoreId: string | null;
  /** The business the selection was made for (null for a legacy selection). */
  selectionBusinessId: string | null;
  setActiveStore: (storeId: string | null, businessId?: string | null) => void;
}

const ActiveStoreContext = createContext<ActiveStoreState | null>(null);

function snapshot(): string {
  const sel = readStoredSelection();
  return sel ? `${sel.id}\u0000${sel.biz ?? ""}` : "";
}

export function ActiveStoreProvider({ children }: { children: ReactNode }) {
  const raw = useSyncExternalStore(subscribeStoreSelection, snapshot, snapshot);
  const setActiveStore = useCallback((storeId: string | null, businessId: string | null = null) => saveSelection(storeId, businessId), []);
  const value = useMemo<ActiveStoreState>(() => {
    const [id = "", biz = ""] = raw.split("\u0000");
    return { activeStoreId: id && id !== ALL_STORES ? id : null, selectionBusinessId: biz || null, setActiveStore };
  }, [raw, setActiveStore]);
  return <ActiveStoreContext.Provider value={value}>{children}</ActiveStoreContext.Provider>;
}

export function useActiveStoreContext(): ActiveStoreState {
  const ctx = useContext(ActiveStoreContext);
  if (!ctx) throw new Error("useActiveStoreContext must be used inside ActiveStoreProvider");
  return ctx;
}

/**
 * An accountant's active store; another staff member's own store (or none); an owner's active
 * store. A selection made for another business counts as none.
 */
export function useEffectiveStoreId(): string | null {
  const { activeStoreId, selectionBusinessId } = useActiveStoreContext();
  const staff = useStaffAuth();
  const { business } = useAuthState();
  if (staff.staffUser && !staff.isCA) return staff.store_id;
  const current = staff.staffUser ? staff.business_id : business?.id ?? null;
  if (selectionBusinessId && current && selectionBusinessId !== current) return null;
  return activeStoreId;
}
