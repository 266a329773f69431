import { QueryClient } from "@tanstack/react-query";
import type { SignalListener, SignalPayload } from "./signals";
import { createSignalsBridge, type StockClient } from "./signalsBridge";

const b = "b1";

function setup(opts: { storeId?: string; userId?: string; stock?: { data: unknown; error: unknown } } = {}) {
  const qc = new QueryClient();
  const listeners = new Map<string, SignalListener>();
  const unsubscribed: string[] = [];
  const subscribe = (topic: string, listener: SignalListener) => {
    listeners.set(topic, listener);
    return () => unsubscribed.push(topic);
  };
  const reads: unknown[][] = [];
  const client: StockClient = {
    from: (table) => ({
      select: (columns) => ({
        eq: (column, value) => ({
          in: (inColumn, ids) => {
            reads.push([table, columns, column, value, inColumn, ids]);
            return Promise.resolve(opts.stock ?? { data: [], error: null }) as never;
          },
        }),
      }),
    }),
  };
  const invalidated: unknown[] = [];
  vi.spyOn(qc, "invalidateQueries").mockImplementation(async (filters) => {
    invalidated.push(filters?.queryKey);
  });
  const dispose = createSignalsBridge({
    queryClient: qc,
    businessId: b,
    userId: opts.userId ?? "u1",
    storeId: opts.storeId ?? null,
    client,
    subscribe,
  });
  const send = (topic: string, payload: SignalPayload) => listeners.get(topic)!(payload);
  return { qc, listeners, unsubscribed, reads, invalidated, dispose, send };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("signals bridge", () => {
  it("listens to the store topic when a store is in effect, else the business sales topic", () => {
    expect([...setup({ storeId: "s1" }).listeners.keys()]).toEqual(["store:s1", "biz:b1:catalog", "user:u1", "platform:flags"]);
    expect([...setup().listeners.keys()][0]).toBe("biz:b1:sales");
  });

  it("collapses a burst into one invalidation per family, 500 ms after the last signal", async () => {
    const { send, invalidated } = setup();
    send("biz:b1:sales", { tables: { invoices: ["i1"] } });
    await vi.advanceTimersByTimeAsync(400);
    send("biz:b1:sales", { tables: { invoices: ["i2"], payments: ["p1"] } });
    await vi.advanceTimersByTimeAsync(499);
    expect(invalidated).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    // invalidateAfterInvoice then invalidateAfterPayment, each once
    expect(invalidated.filter((k) => JSON.stringify(k) === '["reports","b1"]')).toHaveLength(1);
    expect(invalidated).toContainEqual(["payments", b]);
    expect(invalidated.filter((k) => JSON.stringify(k) === '["invoices","b1"]')).toHaveLength(2);
  });

  it.each<[string, string, SignalPayload, unknown]>([
    ["receipts", "biz:b1:sales", { tables: { receipts: null } }, ["expenses", b]],
    ["customers", "biz:b1:catalog", { tables: { customers: ["c1"] } }, ["customers", b]],
    ["purchase orders", "biz:b1:catalog", { tables: { purchase_orders: null } }, ["purchase-orders", b]],
    ["staff", "biz:b1:catalog", { tables: { staff_accounts: null } }, ["staff", b]],
    ["notifications", "user:u1", { tables: { notifications: ["n1"] } }, ["notifications"]],
    ["flags", "platform:flags", {}, ["feature-flags"]],
    ["resync", "biz:b1:catalog", { resync: true }, ["products", b]],
  ])("maps %s to its invalidation", async (_name, topic, payload, key) => {
    const { send, invalidated } = setup();
    send(topic, payload);
    await vi.advanceTimersByTimeAsync(500);
    expect(invalidated).toContainEqual(key);
  });

  it("drops pending invalidations and subscriptions when disposed", async () => {
    const { send, invalidated, dispose, unsubscribed } = setup();
    send("biz:b1:sales", { tables: { invoices: null } });
    dispose();
    await vi.advanceTimersByTimeAsync(1000);
    expect(invalidated).toEqual([]);
    expect(unsubscribed).toHaveLength(4);
  });

  it("re-reads the stock of the changed products and patches it before invalidating", async () => {
    const { send, reads, qc, invalidated } = setup({
      stock: { data: [{ id: "p1", stock_quantity: 7 }], error: null },
    });
    qc.setQueryData(["products", b, "all"], [{ id: "p1", name: "Tea", stock_quantity: 9 }]);
    send("biz:b1:sales", { tables: { products: ["p1"] } });
    await vi.advanceTimersByTimeAsync(0);
    expect(reads).toEqual([["products", "id, stock_quantity", "business_id", b, "id", ["p1"]]]);
    expect(qc.getQueryData(["products", b, "all"])).toEqual([{ id: "p1", name: "Tea", stock_quantity: 7 }]);
    expect(invalidated).toEqual([]);
    await vi.advanceTimersByTimeAsync(500);
    expect(invalidated).toContainEqual(["products", b]);
  });

  it("does not re-read when the changed products are unknown", async () => {
    const { send, reads, invalidated } = setup();
    send("biz:b1:sales", { tables: { products: null } });
    await vi.advanceTimersByTimeAsync(500);
    expect(reads).toEqual([]);
    expect(invalidated).toContainEqual(["products", b]);
  });

  it("only logs a failed stock re-read and still invalidates", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { send, invalidated } = setup({ stock: { data: null, error: { message: "boom" } } });
    send("biz:b1:sales", { tables: { products: ["p1"] } });
    await vi.advanceTimersByTimeAsync(500);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("Stock re-read after signal failed"), { message: "boom" });
    expect(invalidated).toContainEqual(["products", b]);
  });
});
