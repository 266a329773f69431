// Shares one in-flight request per key (profile, business, bootstrap loads) and lets sign-out
// abort them all.

export const REQUEST_TIMEOUT_MS = 30_000;
export const ABORT_TIMEOUT = "Request timeout after 30s";
export const ABORT_CANCELLED = "Cancelled by user";
export const ABORT_CLEARED = "Cache cleared";

interface Entry {
  promise: Promise<unknown>;
  controller: AbortController;
}

// An AbortError, as fetch raises for an aborted request, carrying the reason as its message.
const abortReason = (message: string): Error => new DOMException(message, "AbortError");

const inFlight = new Map<string, Entry>();

export function requestDedupe<T>(key: string, task: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const existing = inFlight.get(key);
  if (existing) return existing.promise as Promise<T>;

  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(abortReason(ABORT_TIMEOUT)), REQUEST_TIMEOUT_MS);
  let promise: Promise<T>;
  try {
    promise = Promise.resolve(task(controller.signal));
  } catch (e) {
    promise = Promise.reject(e);
  }
  const entry: Entry = { promise, controller };
  inFlight.set(key, entry);
  const settle = () => {
    clearTimeout(timer);
    if (inFlight.get(key) === entry) inFlight.delete(key);
  };
  promise.then(settle, settle);
  return promise;
}

export function cancelRequest(key: string): void {
  const entry = inFlight.get(key);
  if (!entry) return;
  inFlight.delete(key);
  entry.controller.abort(abortReason(ABORT_CANCELLED));
}

export function cancelAllRequests(): void {
  const entries = [...inFlight.values()];
  inFlight.clear();
  for (const entry of entries) entry.controller.abort(abortReason(ABORT_CLEARED));
}

export const pendingRequestCount = (): number => inFlight.size;
