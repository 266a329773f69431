import { QueryClient, type QueryKey } from "@tanstack/react-query";
import * as helpers from "./invalidation";
import { patchProductStock, type InvalidationOptions } from "./invalidation";

const b = "b1";

function invalidatedBy(
  helper: (qc: QueryClient, b: string, o?: InvalidationOptions) => Promise<void>,
  opts?: InvalidationOptions,
): QueryKey[] {
  const qc = new QueryClient();
  const keys: QueryKey[] = [];
  vi.spyOn(qc, "invalidateQueries").mockImplementation(async (filters) => {
    keys.push(filters!.queryKey!);
  });
  void helper(qc, b, opts);
  return keys;
}

const S = { storeId: "s1" };
const inv = [["invoices", b]];
const invS = [["invoices", b, "s1"], ["invoice-counts", b, "s1"]];
const dash = [["dashboard", b]];
const dashS = [["dashboard", b, "kpis", "s1"], ["dashboard", b, "revenue", "s1"]];
const cust = [["customers", b]];
const custS = [["customers", b, "s1"]];
const reports = [["reports", b]];

describe("invalidation helpers", () => {
  it.each<[keyof typeof helpers, InvalidationOptions | undefined, unknown[]]>([
    ["invalidateAfterInvoice", undefined, [...inv, ...dash, ...cust, ...reports]],
    [
      "invalidateAfterInvoice",
      { storeId: "s1", invoiceId: "i1", customerId: "c1" },
      [...invS, ["invoices", b, "detail", "i1"], ...dashS, ["customers", b, "detail", "c1"], ...custS, ...reports],
    ],
    ["invalidateAfterPayment", S, [["payments", b, "s1"], ...invS, ...dashS, ...custS]],
    ["invalidateAfterReconciliation", undefined, [["payments", b], ...inv, ...dash, ...cust]],
    ["invalidateAfterExpense", S, [["expenses", b, "s1"], ...dashS, ...reports]],
    ["invalidateAfterInventory", { productId: "p1" }, [["products", b], ["products", b, "detail", "p1"], ...dash, ...reports]],
    ["invalidateAfterPurchase", S, [["purchase-orders", b, "s1"], ["products", b, "s1"], ["suppliers", b], ...dashS]],
    [
      "invalidateAfterQuickSale",
      { storeId: "s1", invoiceId: "i1" },
      [...invS, ["payments", b, "s1"], ["products", b, "s1"], ...dashS, ...custS],
    ],
    ["invalidateAfterCreditNote", { invoiceId: "i1" }, [...inv, ["invoices", b, "detail", "i1"], ...cust, ...dash, ...reports]],
    ["invalidateAfterTaxConfig", S, [["tax-config", b], ...inv, ...dash]],
    ["invalidateAfterAccounting", S, [...reports, ...dash]],
    ["invalidateAfterStaff", S, [["staff", b], ...dash, ...reports]],
  ])("%s %j", (name, opts, expected) => {
    const helper = helpers[name] as (qc: QueryClient, b: string, o?: InvalidationOptions) => Promise<void>;
    expect(invalidatedBy(helper, opts)).toEqual(expected);
  });

  it("refreshes every list and detail under a family prefix", async () => {
    const qc = new QueryClient();
    for (const key of [["invoices", b, "all"], ["invoices", b, "detail", "i1"], ["invoices", "other", "all"]]) {
      qc.setQueryData(key, []);
    }
    await helpers.invalidateAfterInvoice(qc, b);
    const stale = qc.getQueryCache().findAll({ stale: true }).map((q) => q.queryKey);
    expect(stale).toContainEqual(["invoices", b, "all"]);
    expect(stale).toContainEqual(["invoices", b, "detail", "i1"]);
    expect(qc.getQueryState(["invoices", "other", "all"])?.isInvalidated).toBe(false);
  });
});

describe("patchProductStock", () => {
  it("patches stock in the business's product lists only", () => {
    const qc = new QueryClient();
    const row = { id: "p1", name: "Tea", stock_quantity: 5 };
    const lists = [["products", b, "all"], ["products", b, "s1"]];
    for (const key of lists) qc.setQueryData(key, [row, { id: "p2", stock_quantity: 1 }]);
    const untouched: Array<[QueryKey, unknown]> = [
      [["products", b, "count"], 42],
      [["products", b, "detail", "p1"], row],
      [["products", b, "search", "s1", "te"], [row]],
      [["products", "b2", "all"], [row]],
    ];
    for (const [key, data] of untouched) qc.setQueryData(key, data);

    patchProductStock(qc, b, "p1", 3);

    for (const key of lists) {
      expect(qc.getQueryData(key)).toEqual([{ id: "p1", name: "Tea", stock_quantity: 3 }, { id: "p2", stock_quantity: 1 }]);
    }
    for (const [key, data] of untouched) expect(qc.getQueryData(key)).toBe(data);
  });

  it("leaves a list without the product as it was", () => {
    const qc = new QueryClient();
    const list = [{ id: "p2", stock_quantity: 1 }];
    qc.setQueryData(["products", b, "all"], list);
    patchProductStock(qc, b, "p1", 3);
    expect(qc.getQueryData(["products", b, "all"])).toBe(list);
  });
});
