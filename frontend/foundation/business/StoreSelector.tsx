// The header's store selector: every store of the business or one of them, and "Add Store".
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { Plus, Store as StoreIcon } from "lucide-react";
import { useAuthState, useStaffAuth } from "../auth";
import { toast } from "../ui/toast";
import {
  ACTIVE_STORE_CODE_KEY,
  ALL_STORES,
  MULTI_STORE_KEY,
  createStore,
  listStores,
  readActiveStoreId,
  setActiveStore,
  storeCodeFromName,
  subscribeStoreSelection,
  type Store,
  type StoreType,
} from "./stores";

export const storesQueryKey = (businessId: string | null | undefined) => ["stores", businessId ?? ""] as const;

const codeOf = (s: Pick<Store, "code" | "name">) => s.code?.trim() || storeCodeFromName(s.name);

function writeLocal(key: string, value: string | null) {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // storage unavailable
  }
}

/** Saves a selection with its store code ("__all__" has none). */
function selectStore(businessId: string, id: string, stores: Store[]) {
  const store = stores.find((s) => s.id === id);
  writeLocal(ACTIVE_STORE_CODE_KEY, store ? codeOf(store) : null);
  setActiveStore(id, businessId);
}

/** The stored selection of this business, re-read whenever a selection is saved. */
function useStoredSelection(businessId: string | null): string | null {
  return useSyncExternalStore(subscribeStoreSelection, () => (businessId ? readActiveStoreId(businessId) : null));
}

function useStoreList(businessId: string | null) {
  return useQuery({
    queryKey: storesQueryKey(businessId),
    enabled: !!businessId,
    staleTime: 60_000,
    queryFn: async () => {
      // The flags describe this business only: stale ones must not prefix its numbers meanwhile.
      writeLocal(MULTI_STORE_KEY, null);
      writeLocal(ACTIVE_STORE_CODE_KEY, null);
      const stores = await listStores(businessId!);
      if (stores.length > 1) writeLocal(MULTI_STORE_KEY, "true");
      return stores;
    },
  });
}

const STORE_TYPES: Array<[StoreType, string]> = [
  ["retail", "Retail Store"],
  ["warehouse", "Warehouse (stock only — no sales)"],
  ["outlet", "Outlet"],
  ["online", "Online"],
];

export function AddStoreDialog({ businessId, open, onOpenChange }: { businessId: string; open: boolean; onOpenChange: (open: boolean) => void }) {
  const queryClient = useQueryClient();
  const [name, setName] = useState("");
  const [type, setType] = useState<StoreType>("retail");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (open) {
      setName("");
      setType("retail");
    }
  }, [open]);

  const create = async () => {
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    try {
      await createStore({ name: trimmed, code: storeCodeFromName(trimmed), store_type: type, is_sellable: type !== "warehouse" }, businessId);
      toast({ title: type === "warehouse" ? "Warehouse added." : "Store added.", variant: "success" });
      await queryClient.invalidateQueries({ queryKey: storesQueryKey(businessId) });
      onOpenChange(false);
    } catch (e) {
      console.error("[stores] create failed:", e);
      toast({ title: "Failed to create store.", variant: "destructive" });
    } finally {
      setBusy(false);
    }
  };

  return (
    <AlertDialog.Root open={open} onOpenChange={onOpenChange}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="app-dialog-overlay" />
        <AlertDialog.Content className="app-dialog">
          <AlertDialog.Title>Add Store Location</AlertDialog.Title>
          <AlertDialog.Description className="muted">A new location of this business with its own stock.</AlertDialog.Description>
          <form
            className="store-form"
            onSubmit={(e) => {
              e.preventDefault();
              void create();
            }}
          >
            <label>
              Store name
              <input value={name} onChange={(e) => setName(e.target.value)} placeholder="e.g. Downtown Branch" autoFocus required />
            </label>
            <label>
              Type
              <select value={type} onChange={(e) => setType(e.target.value as StoreType)}>
                {STORE_TYPES.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <div className="app-actions">
              <AlertDialog.Cancel className="btn" type="button">
                Cancel
              </AlertDialog.Cancel>
              <button className="btn btn-primary" type="submit" disabled={busy || !name.trim()}>
                Create Store
              </button>
            </div>
          </form>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}

/** The owner's store selector in the header; staff see their own store's name. */
export function StoreSelector() {
  const { business, profile } = useAuthState();
  const staff = useStaffAuth();
  const businessId = staff.staffUser ? staff.business_id : business?.id ?? null;
  const { data: stores = [] } = useStoreList(businessId);
  const [adding, setAdding] = useState(false);

  const stored = useStoredSelection(businessId);
  const selected = useMemo(() => {
    if (stored === ALL_STORES) return ALL_STORES;
    return stores.find((s) => s.id === stored)?.id ?? stores[0]?.id ?? null;
  }, [stored, stores]);

  const fixedStore = staff.staffUser && !staff.isCA ? stores.find((s) => s.id === staff.store_id) ?? stores[0] : undefined;
  useEffect(() => {
    if (!businessId || stores.length === 0) return;
    if (staff.staffUser) {
      // A staff member's documents carry the code of the store they work in.
      if (fixedStore) writeLocal(ACTIVE_STORE_CODE_KEY, codeOf(fixedStore));
      return;
    }
    if (selected && selected !== stored) selectStore(businessId, selected, stores);
    else if (selected && selected !== ALL_STORES) writeLocal(ACTIVE_STORE_CODE_KEY, codeOf(stores.find((s) => s.id === selected)!));
  }, [businessId, staff.staffUser, fixedStore, selected, stored, stores]);

  if (!businessId) return null;
  if (staff.staffUser && !staff.isCA) {
    return fixedStore ? (
      <span className="store-selector store-fixed" title="Your store">
        <StoreIcon size={16} aria-hidden /> {fixedStore.name}
      </span>
    ) : null;
  }
  const isOwner = !!profile && !staff.staffUser;
  return (
    <div className="store-selector">
      {stores.length > 1 && (
        <label className="store-select">
          <StoreIcon size={16} aria-hidden />
          <select aria-label="Store" value={selected ?? ""} onChange={(e) => selectStore(businessId, e.target.value, stores)}>
            <option value={ALL_STORES}>All Stores</option>
            {stores.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </label>
      )}
      {isOwner && (
        <>
          <button className="btn store-add" type="button" onClick={() => setAdding(true)} title="Add Store Location">
            <Plus size={14} aria-hidden /> Add Store
          </button>
          <AddStoreDialog businessId={businessId} open={adding} onOpenChange={setAdding} />
        </>
      )}
    </div>
  );
}

/** An accountant's store choice for the current client: every store or one. */
export function StoreSwitcher({ businessId }: { businessId: string }) {
  const { data: stores = [] } = useStoreList(businessId);
  const stored = useStoredSelection(businessId);
  const value = stores.some((s) => s.id === stored) ? stored! : ALL_STORES;
  return (
    <select aria-label="Store" value={value} onChange={(e) => selectStore(businessId, e.target.value, stores)}>
      <option value={ALL_STORES}>All Stores</option>
      {stores.map((s) => (
        <option key={s.id} value={s.id}>
          {s.name}
        </option>
      ))}
    </select>
  );
}
