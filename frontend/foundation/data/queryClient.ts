// The shared query client: defaults for every query, and one error hook that tells the user,
// at most once per key family every 8 s, that the latest data could not be loaded.
import { QueryCache, QueryClient, type QueryClientConfig, type QueryKey } from "@tanstack/react-query";
import { toast } from "../ui/toast";
import { dataDebugLog } from "./debugLog";

export const queryClientDefaults = {
  queries: {
    staleTime: 60_000,
    gcTime: 600_000,
    retry: 1,
    refetchOnWindowFocus: false,
  },
} as const satisfies NonNullable<QueryClientConfig["defaultOptions"]>;

export const QUERY_ERROR_TOAST_INTERVAL_MS = 8000;
export const QUERY_ERROR_TITLE = "Couldn't load latest data";
export const QUERY_ERROR_FALLBACK = "Please check your connection and try again.";

function errorMessage(error: unknown): string {
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message.trim()) return message;
  }
  return QUERY_ERROR_FALLBACK;
}

/** Query meta of background reads whose failure has a quiet fallback (no toast). */
export const SILENT_ERRORS = { silentErrors: true } as const;

export function createQueryErrorHandler(now: () => number = Date.now) {
  const lastShown = new Map<string, number>();
  return (error: unknown, queryKey: QueryKey, meta?: Record<string, unknown>): void => {
    console.error("[query] Query failed", queryKey, error);
    dataDebugLog.fetchError(queryKey, error);
    if (meta?.silentErrors === true) return;
    const family = String(queryKey[0] ?? "");
    const at = now();
    const last = lastShown.get(family);
    if (last !== undefined && at - last < QUERY_ERROR_TOAST_INTERVAL_MS) return;
    lastShown.set(family, at);
    toast({ title: QUERY_ERROR_TITLE, description: errorMessage(error), variant: "destructive" });
  };
}

export function createQueryClient(): QueryClient {
  const onError = createQueryErrorHandler();
  return new QueryClient({
    queryCache: new QueryCache({ onError: (error, query) => onError(error, query.queryKey, query.meta) }),
    defaultOptions: { queries: { ...queryClientDefaults.queries } },
  });
}
