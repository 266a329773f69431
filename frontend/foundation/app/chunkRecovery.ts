// Recovery when a page module fails to load, usually because a new release replaced the files
// the running page refers to: clear the caches that still hold the old release and reload once.
// Offline the caches are the only copy the register has, so nothing is cleared then.
import { reportBug } from "./bugReport";
import { captureException } from "./errorReporter";
import { reloadPage } from "./pageNav";

export const CHUNK_RECOVER_KEY = "_chunk_recover_at";
export const CHUNK_RECOVER_GUARD_MS = 15_000;
/** Window event asking the page to show the offline card after a module failed to load offline. */
export const CHUNK_OFFLINE_EVENT = "klv:chunk-offline";

const LOAD_FAILURE_TEXTS = [
  "Failed to fetch dynamically imported module",
  "Importing a module script failed",
  "error loading dynamically imported module",
  "Failed to load module script",
  "Loading chunk",
  "ChunkLoadError",
];

function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value && typeof value === "object") {
    const v = value as { message?: unknown; reason?: { message?: unknown } };
    if (typeof v.message === "string") return v.message;
    if (v.reason && typeof v.reason.message === "string") return v.reason.message;
  }
  try {
    return String(value);
  } catch {
    return "";
  }
}

export function isChunkLoadError(value: unknown): boolean {
  if (value && typeof value === "object" && (value as { name?: unknown }).name === "ChunkLoadError") return true;
  const text = textOf(value);
  return LOAD_FAILURE_TEXTS.some((needle) => text.includes(needle));
}

export function isOffline(): boolean {
  return typeof navigator !== "undefined" && navigator.onLine === false;
}

async function clearCachesAndWorkers(): Promise<void> {
  try {
    const registrations = (await navigator.serviceWorker?.getRegistrations?.()) ?? [];
    await Promise.all(registrations.map((r) => r.unregister().catch(() => false)));
  } catch {
    // ignored
  }
  try {
    if (typeof caches !== "undefined") {
      const keys = await caches.keys();
      await Promise.all(keys.map((key) => caches.delete(key).catch(() => false)));
    }
  } catch {
    // ignored
  }
}

/**
 * Clears caches and service workers and reloads the page. Returns false without doing anything
 * when offline or when a recovery reload happened less than 15 s ago (the second failure is then
 * real and is shown instead of reloading in a loop).
 */
export function recoverFromChunkError(): boolean {
  if (isOffline()) return false;
  try {
    const last = Number(window.sessionStorage.getItem(CHUNK_RECOVER_KEY));
    const now = Date.now();
    if (last && now - last < CHUNK_RECOVER_GUARD_MS) return false;
    window.sessionStorage.setItem(CHUNK_RECOVER_KEY, String(now));
  } catch {
    return false; // without the stamp there is no loop guard, so no automatic reload either
  }
  void clearCachesAndWorkers().then(reloadPage);
  return true;
}

function handleChunkFailure(): void {
  if (!recoverFromChunkError() && isOffline()) window.dispatchEvent(new CustomEvent(CHUNK_OFFLINE_EVENT));
}

/**
 * The page-wide "error" and "unhandledrejection" listeners of both entries. The shop entry sends
 * "error" events that carry no Error object to the bug list only. Returns the uninstaller.
 */
export function installGlobalErrorListeners(options: { shop?: boolean } = {}): () => void {
  const onError = (event: ErrorEvent) => {
    if (isChunkLoadError(event.error) || isChunkLoadError(event.message)) {
      handleChunkFailure();
      return;
    }
    const error: unknown = event.error;
    const stack = error instanceof Error ? error.stack : undefined;
    // The error's own message first: it matches what captureException reports, so the bug list
    // de-duplicates the two into one row.
    const message = (error instanceof Error ? error.message : "") || event.message || "Unknown error";
    if (!(options.shop && !(error instanceof Error))) captureException(error, { type: "runtime" });
    void reportBug(message, stack, "runtime");
  };

  const onRejection = (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    if (isChunkLoadError(reason)) {
      handleChunkFailure();
      return;
    }
    const text = reason instanceof Error ? reason.message : reason == null ? "" : textOf(reason);
    const error = reason instanceof Error ? reason : new Error(text || "Unhandled promise rejection");
    captureException(error, { type: "unhandled_promise" });
    void reportBug(text || "Unhandled promise rejection", error.stack, "unhandled_promise");
  };

  window.addEventListener("error", onError);
  window.addEventListener("unhandledrejection", onRejection);
  return () => {
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
  };
}
