// Named invalidations after each kind of write, so every screen refreshes the same set of keys.
import type { QueryClient, QueryKey } from "@tanstack/react-query";
import { dataDebugLog } from "./debugLog";
import { queryKeys } from "./queryKeys";

export interface InvalidationOptions {
  storeId?: string | null;
  invoiceId?: string | null;
  customerId?: string | null;
  productId?: string | null;
}

type Keys = QueryKey[];

function invoiceKeys(b: string, o: InvalidationOptions, withDetail = true): Keys {
  const keys: Keys = o.storeId
    ? [queryKeys.invoices.list(b, o.storeId), queryKeys.invoices.counts(b, o.storeId)]
    : [queryKeys.invoices.all(b)];
  if (withDetail && o.invoiceId) keys.push(queryKeys.invoices.detail(b, o.invoiceId));
  return keys;
}

function dashboardKeys(b: string, o: InvalidationOptions): Keys {
  return o.storeId
    ? [queryKeys.dashboard.kpis(b, o.storeId), queryKeys.dashboard.revenue(b, o.storeId)]
    : [queryKeys.dashboard.all(b)];
}

function customerKeys(b: string, o: InvalidationOptions): Keys {
  const keys: Keys = [];
  if (o.customerId) keys.push(queryKeys.customers.detail(b, o.customerId));
  keys.push(o.storeId ? queryKeys.customers.list(b, o.storeId) : queryKeys.customers.all(b));
  return keys;
}

const listOrAll = (
  family: { all: (b: string) => QueryKey; list: (b: string, s?: string | null) => QueryKey },
  b: string,
  o: InvalidationOptions,
): QueryKey => (o.storeId ? family.list(b, o.storeId) : family.all(b));

function run(name: string, qc: QueryClient, businessId: string, opts: InvalidationOptions, keys: Keys): Promise<void> {
  dataDebugLog.invalidate(name, { businessId, ...opts });
  return Promise.all(keys.map((queryKey) => qc.invalidateQueries({ queryKey }))).then(() => undefined);
}

type Helper = (queryClient: QueryClient, businessId: string, opts?: InvalidationOptions) => Promise<void>;

export const invalidateAfterInvoice: Helper = (qc, b, o = {}) =>
  run("invalidateAfterInvoice", qc, b, o, [
    ...invoiceKeys(b, o),
    ...dashboardKeys(b, o),
    ...customerKeys(b, o),
    queryKeys.reports.all(b),
  ]);

export const invalidateAfterPayment: Helper = (qc, b, o = {}) =>
  run("invalidateAfterPayment", qc, b, o, [
    listOrAll(queryKeys.payments, b, o),
    ...invoiceKeys(b, o),
    ...dashboardKeys(b, o),
    ...customerKeys(b, o),
  ]);

export const invalidateAfterReconciliation: Helper = (qc, b, o = {}) =>
  run("invalidateAfterReconciliation", qc, b, o, [
    listOrAll(queryKeys.payments, b, o),
    ...invoiceKeys(b, o),
    ...dashboardKeys(b, o),
    ...customerKeys(b, o),
  ]);

export const invalidateAfterExpense: Helper = (qc, b, o = {}) =>
  run("invalidateAfterExpense", qc, b, o, [
    listOrAll(queryKeys.expenses, b, o),
    ...dashboardKeys(b, o),
    queryKeys.reports.all(b),
  ]);

export const invalidateAfterInventory: Helper = (qc, b, o = {}) =>
  run("invalidateAfterInventory", qc, b, o, [
    listOrAll(queryKeys.products, b, o),
    ...(o.productId ? [queryKeys.products.detail(b, o.productId)] : []),
    ...dashboardKeys(b, o),
    queryKeys.reports.all(b),
  ]);

export const invalidateAfterPurchase: Helper = (qc, b, o = {}) =>
  run("invalidateAfterPurchase", qc, b, o, [
    listOrAll(queryKeys.purchaseOrders, b, o),
    listOrAll(queryKeys.products, b, o),
    queryKeys.suppliers.all(b),
    ...dashboardKeys(b, o),
  ]);

export const invalidateAfterQuickSale: Helper = (qc, b, o = {}) =>
  run("invalidateAfterQuickSale", qc, b, o, [
    ...invoiceKeys(b, o, false),
    listOrAll(queryKeys.payments, b, o),
    listOrAll(queryKeys.products, b, o),
    ...dashboardKeys(b, o),
    ...customerKeys(b, o),
  ]);

export const invalidateAfterCreditNote: Helper = (qc, b, o = {}) =>
  run("invalidateAfterCreditNote", qc, b, o, [
    ...invoiceKeys(b, o),
    ...customerKeys(b, o),
    ...dashboardKeys(b, o),
    queryKeys.reports.all(b),
  ]);

export const invalidateAfterTaxConfig: Helper = (qc, b, o = {}) =>
  run("invalidateAfterTaxConfig", qc, b, o, [
    queryKeys.taxConfig.all(b),
    queryKeys.invoices.all(b),
    queryKeys.dashboard.all(b),
  ]);

export const invalidateAfterAccounting: Helper = (qc, b, o = {}) =>
  run("invalidateAfterAccounting", qc, b, o, [queryKeys.reports.all(b), queryKeys.dashboard.all(b)]);

export const invalidateAfterStaff: Helper = (qc, b, o = {}) =>
  run("invalidateAfterStaff", qc, b, o, [
    queryKeys.staff.all(b),
    queryKeys.dashboard.all(b),
    queryKeys.reports.all(b),
  ]);

/**
 * Writes a product's new stock into every cached product list of the business without a refetch,
 * so cards update at once after a sale elsewhere. Counts, details and searches are left alone.
 */
export function patchProductStock(
  queryClient: QueryClient,
  businessId: string,
  productId: string,
  newStock: number,
): void {
  const patch = (data: unknown): unknown => {
    if (!Array.isArray(data)) return data;
    let changed = false;
    const next = data.map((row) => {
      if (row && typeof row === "object" && (row as { id?: unknown }).id === productId) {
        changed = true;
        return { ...(row as object), stock_quantity: newStock };
      }
      return row;
    });
    return changed ? next : data;
  };

  const allKey = queryKeys.products.list(businessId, "all");
  const businessWide = queryClient.getQueryData<unknown>(allKey);
  const inBusinessWide =
    Array.isArray(businessWide) &&
    businessWide.some((row) => row && typeof row === "object" && (row as { id?: unknown }).id === productId);

  const matches = queryClient.getQueryCache().findAll({
    queryKey: queryKeys.products.all(businessId),
    predicate: (q) => q.queryKey.length === 3 && q.queryKey[2] !== "count" && q.queryKey[2] !== "detail",
  });
  for (const q of matches) {
    const next = patch(q.state.data);
    if (next !== q.state.data) queryClient.setQueryData(q.queryKey, next);
  }
  dataDebugLog.cachePatch("patchProductStock", { businessId, productId, newStock });
  if (!inBusinessWide) {
    dataDebugLog.warn(
      `patchProductStock: product ${productId} is not in the business-wide list; the patch is a no-op for visible cards`,
    );
  }
}
