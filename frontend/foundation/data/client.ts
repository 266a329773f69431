// The one back-end client of the page, its derived addresses and the session storage adapter.
import { createClient, type SupportedStorage } from "@supabase/supabase-js";
import { settings } from "../config";

export const supabaseOrigin = (url: string = settings.backendUrl): string => url.replace(/\/+$/, "");

export const projectRef = (url: string = settings.backendUrl): string => {
  const m = /^https?:\/\/([a-z0-9]+)\.supabase\./i.exec(url);
  return m ? m[1] : "unknown";
};

export const fnBase = (url: string = settings.backendUrl): string => `${supabaseOrigin(url)}/functions/v1`;

export const LEGACY_SESSION_KEY = "klv-session";
export const sessionStorageKey = (url: string = settings.backendUrl): string =>
  `klv-session-${projectRef(url)}`;

/**
 * Keeps the session in local storage. A session left under the legacy key is moved to the current
 * key on first read; when local storage throws (private mode, quota) an in-memory map stands in,
 * so the session then lasts as long as the page.
 */
export function createSessionStorage(
  currentKey: string,
  store: () => Storage = () => window.localStorage,
): SupportedStorage & { memory: Map<string, string> } {
  const memory = new Map<string, string>();
  return {
    memory,
    getItem(key: string) {
      try {
        const value = store().getItem(key);
        if (value !== null || key !== currentKey) return value;
        const legacy = store().getItem(LEGACY_SESSION_KEY);
        if (legacy === null) return null;
        store().setItem(key, legacy);
        store().removeItem(LEGACY_SESSION_KEY);
        return legacy;
      } catch {
        return memory.get(key) ?? null;
      }
    },
    setItem(key: string, value: string) {
      try {
        store().setItem(key, value);
      } catch {
        memory.set(key, value);
      }
    },
    removeItem(key: string) {
      try {
        store().removeItem(key);
      } catch {
        memory.delete(key);
      }
    },
  };
}

export const customSupabaseClient = createClient(supabaseOrigin(), settings.backendAnonKey || "missing-public-key", {
  auth: {
    persistSession: true,
    autoRefreshToken: true,
    detectSessionInUrl: false,
    storageKey: sessionStorageKey(),
    storage: createSessionStorage(sessionStorageKey()),
  },
  db: { schema: "public" },
});

export const supabase = customSupabaseClient;
export default customSupabaseClient;
