// Store locations of a business, the selected store, and which store a write is booked to.
// "__all__" (every store) is a view of the data, never a store id: nothing here hands it to a write.
import { supabase } from "../data/client";

export const ALL_STORES = "__all__";
export const ACTIVE_STORE_KEY = "active_store_id";
export const ACTIVE_STORE_CODE_KEY = "active_store_code";
export const MULTI_STORE_KEY = "klv_multi_store";
export const STORE_CACHE_MS = 60_000;

export type StoreType = "retail" | "warehouse" | "outlet" | "online";

export interface Store {
  id: string;
  business_id: string;
  name: string;
  code: string | null;
  store_type: StoreType | string | null;
  is_active: boolean | null;
  is_sellable: boolean | null;
  created_at: string | null;
}

const STORE_COLUMNS = "id, business_id, name, code, store_type, is_active, is_sellable, created_at";
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export const isValidStoreId = (id: unknown): id is string => typeof id === "string" && id !== ALL_STORES && UUID.test(id);

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

// ---- reading and writing stores -------------------------------------------------------------

/** Active stores of a business by name; only the sellable ones when asked. */
export async function listStores(businessId: string, sellableOnly = false): Promise<Store[]> {
  if (!businessId) return [];
  let query = supabase.from("stores").select(STORE_COLUMNS).eq("business_id", businessId).eq("is_active", true);
  if (sellableOnly) query = query.eq("is_sellable", true);
  const { data, error } = await query.order("name", { ascending: true });
  if (error) throw error;
  return (data ?? []) as Store[];
}

export async function createStore(fields: Partial<Store>, businessId: string | null | undefined): Promise<Store> {
  if (!businessId) throw new Error("businessId required");
  const row = { ...fields, business_id: businessId, is_active: true };
  delete (row as Partial<Store>).id;
  const { data, error } = await supabase.from("stores").insert(row).select(STORE_COLUMNS).single();
  if (error) throw error;
  invalidateStoreCache(businessId);
  return data as Store;
}

export async function updateStore(id: string, patch: Partial<Store>, businessId: string | null | undefined): Promise<Store | null> {
  if (!businessId) throw new Error("businessId required");
  // A patch cannot move a store to another business.
  const { business_id: _ignored, id: _id, ...rest } = patch;
  const { data, error } = await supabase.from("stores").update(rest).eq("id", id).eq("business_id", businessId).select(STORE_COLUMNS).maybeSingle();
  if (error) throw error;
  invalidateStoreCache(businessId);
  return (data as Store | null) ?? null;
}

// ---- store codes on document numbers ---------------------------------------------------------

/** One word: its first four letters; several: their initials (at most four); upper case. */
export function storeCodeFromName(name: string | null | undefined): string {
  const words = (name ?? "").trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "";
  if (words.length === 1) return words[0].slice(0, 4).toUpperCase();
  return words
    .slice(0, 4)
    .map((w) => w.charAt(0))
    .join("")
    .toUpperCase();
}

export function prefixWithStoreCode(number: string | number): string {
  const s = storage();
  const code = s?.getItem(ACTIVE_STORE_CODE_KEY)?.trim();
  if (s?.getItem(MULTI_STORE_KEY) === "true" && code) return `${code}-${number}`;
  return String(number);
}

// ---- the stored selection --------------------------------------------------------------------

interface StoredSelection {
  id: string;
  biz: string | null;
}

export function readStoredSelection(): StoredSelection | null {
  const raw = storage()?.getItem(ACTIVE_STORE_KEY);
  if (!raw) return null;
  if (raw.trim().startsWith("{")) {
    try {
      const v = JSON.parse(raw) as { id?: unknown; biz?: unknown };
      return typeof v.id === "string" && v.id ? { id: v.id, biz: typeof v.biz === "string" ? v.biz : null } : null;
    } catch {
      return null;
    }
  }
  return { id: raw, biz: null }; // a bare id written by older versions
}

/** The stored selection for this business: null when it belongs to another; a bare legacy id as stored. */
export function readActiveStoreId(businessId: string | null | undefined): string | null {
  const sel = readStoredSelection();
  if (!sel) return null;
  if (sel.biz !== null && sel.biz !== (businessId ?? null)) return null;
  return sel.id;
}

type SelectionListener = () => void;
const selectionListeners = new Set<SelectionListener>();

export function subscribeStoreSelection(listener: SelectionListener): () => void {
  selectionListeners.add(listener);
  return () => selectionListeners.delete(listener);
}

/** Saves the selection ({id, biz}; no id removes it) and tells the active-store provider. */
export function setActiveStore(id: string | null | undefined, businessId: string | null | undefined): void {
  const s = storage();
  try {
    if (!id) s?.removeItem(ACTIVE_STORE_KEY);
    else s?.setItem(ACTIVE_STORE_KEY, JSON.stringify({ id, biz: businessId ?? null }));
  } catch {
    // storage unavailable: the choice lasts as long as the page
  }
  for (const listener of selectionListeners) listener();
}

// ---- the signed-in staff member's store ------------------------------------------------------

let staffStore: { id: string | null; fixed: boolean } = { id: null, fixed: false };

/** The staff member's own store; fixed for everybody but accountants. */
export function setStaffStoreContext(storeId: string | null | undefined, fixed: boolean): void {
  staffStore = { id: storeId ?? null, fixed };
}

const fixedStaffStore = (): string | null => (staffStore.fixed && isValidStoreId(staffStore.id) ? staffStore.id : null);

// ---- the store list cache and the store of a write -------------------------------------------

interface StoreListEntry {
  ids: Set<string>;
  defaultId: string | null;
  at: number;
}

const storeCache = new Map<string, StoreListEntry>();

export function invalidateStoreCache(businessId?: string | null): void {
  if (businessId) storeCache.delete(businessId);
  else storeCache.clear();
}

async function storeList(businessId: string): Promise<StoreListEntry> {
  const cached = storeCache.get(businessId);
  if (cached && Date.now() - cached.at < STORE_CACHE_MS) return cached;
  try {
    const { data, error } = await supabase
      .from("stores")
      .select("id, is_sellable, created_at")
      .eq("business_id", businessId)
      .eq("is_active", true)
      .order("created_at", { ascending: true });
    if (error) throw error;
    const rows = (data ?? []) as Array<Pick<Store, "id" | "is_sellable">>;
    const sellable = rows.find((r) => r.is_sellable !== false);
    const entry: StoreListEntry = {
      ids: new Set(rows.map((r) => r.id)),
      defaultId: sellable?.id ?? rows[0]?.id ?? null,
      at: Date.now(),
    };
    storeCache.set(businessId, entry);
    return entry;
  } catch (e) {
    console.warn("[stores] store list could not be read:", e);
    return cached ?? { ids: new Set(), defaultId: null, at: 0 };
  }
}

/**
 * The store a write of this business is booked to: the preferred store, a staff member's fixed
 * store, the stored selection, else the default store — each only when it is one of the
 * business's active stores. Null when the business has none (or they cannot be read).
 */
export async function resolveStoreId(businessId: string | null | undefined, preferred?: string | null): Promise<string | null> {
  if (!businessId) return null;
  const list = await storeList(businessId);
  const usable = (id: string | null | undefined): id is string => isValidStoreId(id) && list.ids.has(id);
  if (usable(preferred)) return preferred;
  const staff = fixedStaffStore();
  if (usable(staff)) return staff;
  const stored = readActiveStoreId(businessId);
  if (usable(stored)) return stored;
  return list.defaultId;
}

/** Without the network: the fixed staff store, else the stored valid selection, else null. */
export function resolveStoreIdSync(businessId: string | null | undefined): string | null {
  if (!businessId) return null;
  const cached = storeCache.get(businessId);
  // A cached list (however old) still tells this business's stores from another's.
  const known = (id: string) => !cached || cached.ids.has(id);
  const staff = fixedStaffStore();
  if (staff && known(staff)) return staff;
  const stored = readActiveStoreId(businessId);
  return isValidStoreId(stored) && known(stored) ? stored : null;
}
