// Low-level session upkeep shared by the owner and staff providers.
import { supabase, sessionStorageKey } from "../data/client";
import type { Session } from "./types";

function removeKeys(match: (key: string) => boolean): void {
  try {
    const keys: string[] = [];
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key !== null && match(key)) keys.push(key);
    }
    for (const key of keys) localStorage.removeItem(key);
  } catch {
    // storage unavailable
  }
}

export const removeLocalKeys = removeKeys;

/** The session the client stored, read without the client (which refuses it while it cannot refresh). */
export function readStoredSession(): Session | null {
  try {
    const raw = localStorage.getItem(sessionStorageKey());
    if (!raw) return null;
    const parsed = JSON.parse(raw) as Partial<Session> | null;
    if (parsed && typeof parsed.access_token === "string" && typeof parsed.refresh_token === "string" && parsed.user) return parsed as Session;
  } catch {
    // unreadable: no session
  }
  return null;
}

/** Removes this device's session without asking the back end. */
export function dropLocalSession(): void {
  removeKeys((key) => key === sessionStorageKey());
}

/**
 * Signs out of the back end. When the request fails (offline, server down) the session of this
 * device is removed all the same: the next person at a shared register must never inherit it.
 */
export async function signOutBackend(scope: "global" | "local" = "global"): Promise<void> {
  let failed = false;
  try {
    const { error } = await supabase.auth.signOut({ scope });
    failed = !!error;
  } catch {
    failed = true;
  }
  if (failed && scope !== "local") {
    try {
      await supabase.auth.signOut({ scope: "local" });
    } catch {
      // the key is removed below
    }
  }
  if (failed) dropLocalSession();
}

/**
 * The check the application content runs once on mount: a missing or expired access token with a
 * refresh token is refreshed; when that refresh fails, left-over tokens of the old storage scheme
 * are removed and there is no session.
 */
export async function checkSessionOnMount(now: () => number = Date.now): Promise<Session | null> {
  let session: Session | null = null;
  let failed = false;
  try {
    const { data, error } = await supabase.auth.getSession();
    failed = !!error;
    session = data.session;
  } catch {
    failed = true;
  }
  const expired = !!session && (!session.access_token || (session.expires_at ?? 0) * 1000 <= now());
  if (!failed && !(expired && session?.refresh_token)) return session;
  try {
    const { data, error } = await supabase.auth.refreshSession();
    if (!error && data.session) return data.session;
  } catch {
    // treated as a failed refresh
  }
  removeKeys((key) => key.includes("supabase.auth.token"));
  return null;
}
