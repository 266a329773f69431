// Keeps the shared caches in step with writes made on other devices: each change signal maps to
// the invalidation helper of its data, debounced per family so a burst refetches once.
import type { QueryClient } from "@tanstack/react-query";
import { supabase } from "./client";
import { dataDebugLog } from "./debugLog";
import {
  invalidateAfterExpense,
  invalidateAfterInventory,
  invalidateAfterInvoice,
  invalidateAfterPayment,
  invalidateAfterPurchase,
  invalidateAfterStaff,
  patchProductStock,
} from "./invalidation";
import { queryKeys } from "./queryKeys";
import {
  catalogTopic,
  flagsTopic,
  salesTopic,
  signalTables,
  storeTopic,
  subscribeSignal,
  userTopic,
  type SignalListener,
  type SignalPayload,
} from "./signals";

export const SIGNAL_DEBOUNCE_MS = 500;

interface StockRow {
  id: string;
  stock_quantity: number | null;
}

/** The part of the back-end client used for the stock re-read. */
export interface StockClient {
  from(table: "products"): {
    select(columns: string): {
      eq(column: string, value: string): {
        in(column: string, values: string[]): PromiseLike<{ data: StockRow[] | null; error: unknown }>;
      };
    };
  };
}

export interface SignalsBridgeOptions {
  queryClient: QueryClient;
  businessId: string | null | undefined;
  userId: string | null | undefined;
  storeId: string | null | undefined;
  client?: StockClient;
  subscribe?: (topic: string, listener: SignalListener, keepAlive?: boolean) => () => void;
}

/** Subscribes the bridge's topics; returns the function that undoes it and drops pending timers. */
export function createSignalsBridge({
  queryClient,
  businessId,
  userId,
  storeId,
  client = supabase as unknown as StockClient,
  subscribe = subscribeSignal,
}: SignalsBridgeOptions): () => void {
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const offs: Array<() => void> = [];
  let disposed = false;

  const debounce = (family: string, run: () => unknown) => {
    const pending = timers.get(family);
    if (pending !== undefined) clearTimeout(pending);
    timers.set(
      family,
      setTimeout(() => {
        timers.delete(family);
        if (!disposed) void run();
      }, SIGNAL_DEBOUNCE_MS),
    );
  };

  const rereadStock = async (b: string, ids: string[]) => {
    try {
      const { data, error } = await client
        .from("products")
        .select("id, stock_quantity")
        .eq("business_id", b)
        .in("id", ids);
      if (error) throw error;
      if (disposed) return;
      for (const row of data ?? []) {
        if (typeof row.stock_quantity === "number") patchProductStock(queryClient, b, row.id, row.stock_quantity);
      }
    } catch (error) {
      console.warn("[realtime-signals] Stock re-read after signal failed", error);
    }
  };

  if (businessId) {
    const b = businessId;
    const inventory = () => debounce("inventory", () => invalidateAfterInventory(queryClient, b));

    const onSales = (payload: SignalPayload) => {
      dataDebugLog.realtime("sales", payload);
      if (signalTables(payload, "invoices") !== undefined) {
        debounce("invoice", () => invalidateAfterInvoice(queryClient, b));
      }
      if (signalTables(payload, "payments") !== undefined) {
        debounce("payment", () => invalidateAfterPayment(queryClient, b));
      }
      if (signalTables(payload, "receipts") !== undefined) {
        debounce("expense", () => invalidateAfterExpense(queryClient, b));
      }
      const products = signalTables(payload, "products");
      if (products !== undefined) {
        if (products && products.length) void rereadStock(b, products);
        inventory();
      }
    };

    const onCatalog = (payload: SignalPayload) => {
      dataDebugLog.realtime("catalog", payload);
      if (signalTables(payload, "products") !== undefined) inventory();
      if (signalTables(payload, "customers") !== undefined) {
        debounce("customers", () => queryClient.invalidateQueries({ queryKey: queryKeys.customers.all(b) }));
      }
      if (signalTables(payload, "purchase_orders") !== undefined) {
        debounce("purchase", () => invalidateAfterPurchase(queryClient, b));
      }
      if (signalTables(payload, "staff_accounts") !== undefined) {
        debounce("staff", () => invalidateAfterStaff(queryClient, b));
      }
    };

    offs.push(subscribe((storeId ? storeTopic(storeId) : salesTopic(b)) as string, onSales));
    offs.push(subscribe(catalogTopic(b) as string, onCatalog));
  }

  if (userId) {
    offs.push(
      subscribe(userTopic(userId) as string, (payload) => {
        if (signalTables(payload, "notifications") !== undefined) {
          debounce("notifications", () => queryClient.invalidateQueries({ queryKey: ["notifications"] }));
        }
      }),
    );
    offs.push(
      subscribe(flagsTopic, () => {
        debounce("feature-flags", () => queryClient.invalidateQueries({ queryKey: queryKeys.featureFlags() }));
      }),
    );
  }

  return () => {
    disposed = true;
    for (const timer of timers.values()) clearTimeout(timer);
    timers.clear();
    for (const off of offs) off();
  };
}
