// Data-layer tracing, switched on per device with localStorage KLV_DEBUG_DATA = "1". Only
// failures are printed; the other entry points exist so call sites can stay in place.
import type { QueryKey } from "@tanstack/react-query";

export const DATA_DEBUG_KEY = "KLV_DEBUG_DATA";

function enabled(): boolean {
  try {
    return typeof localStorage !== "undefined" && localStorage.getItem(DATA_DEBUG_KEY) === "1";
  } catch {
    return false;
  }
}

/** UTC clock "HH:MM:SS.mmm". */
export function debugClock(date: Date = new Date()): string {
  return date.toISOString().slice(11, 23);
}

function family(key: QueryKey | string | undefined): string {
  if (Array.isArray(key)) return String(key[0] ?? "?");
  return key === undefined ? "?" : String(key);
}

const quiet = (..._args: unknown[]): void => {};

export const dataDebugLog = {
  isEnabled: enabled,
  fetch: quiet,
  fetchSuccess: quiet,
  cachePatch: quiet,
  invalidate: quiet,
  mutation: quiet,
  realtime: quiet,
  warn: quiet,
  info: quiet,
  fetchError(queryKey: QueryKey, error: unknown): void {
    if (!enabled()) return;
    console.error(`🔴 [FETCH-ERR] [${family(queryKey)}] ${debugClock()}`, queryKey, error);
  },
  mutationError(familyOrKey: QueryKey | string, label: string, error?: unknown): void {
    if (!enabled()) return;
    console.error(`💀 [MUTATION-ERR] [${family(familyOrKey)}] ${debugClock()} ← ${label}`, error);
  },
};
