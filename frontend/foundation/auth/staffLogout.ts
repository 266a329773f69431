// What a staff logout checks first and what it cleans up after.
import { supabase } from "../data/client";
import type { StaffUser } from "./types";
import { removeLocalKeys } from "./session";

export const OFFLINE_DB = "KelvoraOffline";
export const SALE_QUEUE_DB = "kelvora-pos-offline";
export const SALE_QUEUE_STORE = "pending_sales";
export const CHANGE_QUEUE_STORE = "sync_queue";
export const LEGACY_CHANGE_QUEUE_KEY = "offline_mutation_queue";
export const JUST_CLOSED_KEY = "pos_just_closed_sessions";

/** Stores of the generic offline database that hold unsent work; a logout keeps them. */
const KEPT_OFFLINE_STORES = new Set([CHANGE_QUEUE_STORE, "documents_queue", "offline_invoices"]);

export interface LogoutWarning {
  kind: "open_register" | "unsynced_changes" | "unsent_sales";
  severity: "error" | "warning";
  message: string;
}

const plural = (n: number) => (n > 1 ? "s" : "");

/**
 * Opens an existing database; never creates one (creating it here at version 1 with no stores
 * would stop its owner's upgrade from ever running). Resolves null when it does not exist.
 */
export function openExistingDb(name: string): Promise<IDBDatabase | null> {
  return new Promise((resolve) => {
    if (typeof indexedDB === "undefined") return resolve(null);
    let req: IDBOpenDBRequest;
    try {
      req = indexedDB.open(name);
    } catch {
      return resolve(null);
    }
    req.onupgradeneeded = () => req.transaction?.abort();
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => resolve(null);
    req.onblocked = () => resolve(null);
  });
}

function requestResult<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

async function countStore(dbName: string, store: string): Promise<number> {
  const db = await openExistingDb(dbName);
  if (!db) return 0;
  try {
    if (!db.objectStoreNames.contains(store)) return 0;
    return await requestResult(db.transaction(store, "readonly").objectStore(store).count());
  } catch {
    return 0;
  } finally {
    db.close();
  }
}

function legacyQueueLength(): number {
  try {
    const list: unknown = JSON.parse(localStorage.getItem(LEGACY_CHANGE_QUEUE_KEY) ?? "[]");
    return Array.isArray(list) ? list.length : 0;
  } catch {
    return 0;
  }
}

export async function countUnsyncedChanges(): Promise<number> {
  return legacyQueueLength() + (await countStore(OFFLINE_DB, CHANGE_QUEUE_STORE));
}

export const countUnsentSales = (): Promise<number> => countStore(SALE_QUEUE_DB, SALE_QUEUE_STORE);

function justClosedSessions(): Set<string> {
  try {
    const list: unknown = JSON.parse(sessionStorage.getItem(JUST_CLOSED_KEY) ?? "[]");
    return new Set(Array.isArray(list) ? list.map(String) : []);
  } catch {
    return new Set();
  }
}

async function openRegisterWarning(staff: StaffUser): Promise<LogoutWarning | null> {
  const { data, error } = await supabase
    .from("pos_sessions")
    .select("id, store_id")
    .eq("business_id", staff.business_id)
    .eq("user_id", staff.id)
    .eq("status", "open");
  if (error || !Array.isArray(data)) return null;
  const skip = justClosedSessions();
  const open = (data as Array<{ id: string; store_id: string | null }>).find((row) => !skip.has(String(row.id)));
  if (!open) return null;
  let store = "the register";
  if (open.store_id) {
    const { data: row } = await supabase.from("stores").select("name").eq("id", open.store_id).maybeSingle<{ name: string | null }>();
    if (row?.name) store = row.name;
  }
  return {
    kind: "open_register",
    severity: "error",
    message: `You have an open register session at ${store}. Close the register before logging out to record your closing balance.`,
  };
}

export async function collectLogoutWarnings(staff: StaffUser): Promise<LogoutWarning[]> {
  const warnings: LogoutWarning[] = [];
  const register = await openRegisterWarning(staff).catch(() => null);
  if (register) warnings.push(register);
  const changes = await countUnsyncedChanges().catch(() => 0);
  if (changes > 0)
    warnings.push({
      kind: "unsynced_changes",
      severity: "warning",
      message: `${changes} unsynchronised change${plural(changes)} are waiting to sync. They stay on this device and sync after the next sign-in.`,
    });
  const sales = await countUnsentSales().catch(() => 0);
  if (sales > 0)
    warnings.push({
      kind: "unsent_sales",
      severity: "warning",
      message: `${sales} register sale${plural(sales)} have not been sent yet. They stay on this device and are sent when the register is next online and signed in.`,
    });
  return warnings;
}

const LOGOUT_KEYS = [
  "active_store_id",
  "pos_scan_history",
  "pos_scanner_settings",
  "last_stock_alert",
  "reports_active_tab",
  "inventory_active_tab",
  "cached_invoice_templates",
  "staff_session",
  "biz_verification_state",
];
const LOGOUT_PREFIXES = ["printer_prefs_", "sb-", "bz_", "emailVerificationAttempts_"];

/** Removes the member's local traces. The change queue key and both offline queues stay. */
export function clearStaffLocalData(): void {
  removeLocalKeys((key) => LOGOUT_KEYS.includes(key) || LOGOUT_PREFIXES.some((p) => key.startsWith(p)));
  try {
    sessionStorage.clear();
  } catch {
    // storage unavailable
  }
}

/** Empties the cache stores of the generic offline database, keeping its queues of unsent work. */
export async function clearOfflineCaches(): Promise<void> {
  const db = await openExistingDb(OFFLINE_DB);
  if (!db) return;
  try {
    const stores = [...db.objectStoreNames].filter((s) => !KEPT_OFFLINE_STORES.has(s));
    if (stores.length === 0) return;
    const tx = db.transaction(stores, "readwrite");
    for (const s of stores) tx.objectStore(s).clear();
    await new Promise<void>((resolve) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => resolve();
      tx.onabort = () => resolve();
    });
  } finally {
    db.close();
  }
}

/** Closes every open attendance row of the member, whatever day it began (overnight shifts). */
export async function closeOpenAttendance(staff: StaffUser, now: Date = new Date()): Promise<void> {
  await supabase
    .from("attendance_logs")
    .update({ check_out: now.toISOString() })
    .eq("staff_id", staff.id)
    .is("check_out", null);
}
