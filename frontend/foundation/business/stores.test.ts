vi.mock("../data/client", async () => ({ supabase: (await import("./testBackend")).backend.client }));

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { backend } from "./testBackend";
import {
  ACTIVE_STORE_CODE_KEY,
  ACTIVE_STORE_KEY,
  MULTI_STORE_KEY,
  STORE_CACHE_MS,
  createStore,
  invalidateStoreCache,
  prefixWithStoreCode,
  readActiveStoreId,
  resolveStoreId,
  resolveStoreIdSync,
  setActiveStore,
  setStaffStoreContext,
  storeCodeFromName,
} from "./stores";

const BIZ = "b0000000-0000-4000-8000-000000000001";
const OTHER_BIZ = "b0000000-0000-4000-8000-000000000002";
const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const [A, B, C, FOREIGN] = [id(1), id(2), id(3), id(9)];

// By created_at: A is a warehouse, B the first sellable store, C another sellable store.
const ROWS = [
  { id: A, is_sellable: false },
  { id: B, is_sellable: true },
  { id: C, is_sellable: null },
];
const WAREHOUSES = [
  { id: A, is_sellable: false },
  { id: C, is_sellable: false },
];

beforeEach(() => {
  backend.reset();
  localStorage.clear();
  invalidateStoreCache();
  setStaffStoreContext(null, false);
});
afterEach(() => vi.useRealTimers());

describe("resolveStoreId", () => {
  type Case = {
    name: string;
    preferred?: string | null;
    stored?: string;
    staff?: [string | null, boolean];
    rows?: typeof ROWS;
    expected: string | null;
  };
  const json = (sel: string, biz: string) => JSON.stringify({ id: sel, biz });
  const cases: Case[] = [
    { name: "a preferred store of the business", preferred: C, stored: json(B, BIZ), expected: C },
    { name: "a preferred store not in the list falls to the stored one", preferred: FOREIGN, stored: json(C, BIZ), expected: C },
    { name: "a preferred id that is not a UUID is ignored", preferred: "store-1", expected: B },
    { name: "the all-stores marker as preferred id is ignored", preferred: "__all__", expected: B },
    { name: "a fixed staff store wins over the stored selection", staff: [C, true], stored: json(A, BIZ), expected: C },
    { name: "an accountant's store is not fixed", staff: [C, false], stored: json(A, BIZ), expected: A },
    { name: "a fixed staff store of another business is ignored", staff: [FOREIGN, true], expected: B },
    { name: "the stored selection of this business", stored: json(C, BIZ), expected: C },
    { name: "a stored selection of another business is ignored", stored: json(C, OTHER_BIZ), expected: B },
    { name: "a stored all-stores selection gives the first sellable store", stored: json("__all__", BIZ), expected: B },
    { name: "a legacy bare id of this business is honoured", stored: C, expected: C },
    { name: "a legacy bare id of another business is ignored", stored: FOREIGN, expected: B },
    { name: "only warehouses: the first one is the default", rows: WAREHOUSES, expected: A },
    { name: "no stores at all: none", rows: [], preferred: B, expected: null },
  ];
  it.each(cases)("$name", async ({ preferred, stored, staff, rows = ROWS, expected }) => {
    backend.handlers.table.stores = () => ({ data: rows });
    if (stored) localStorage.setItem(ACTIVE_STORE_KEY, stored);
    if (staff) setStaffStoreContext(...staff);
    expect(await resolveStoreId(BIZ, preferred)).toBe(expected);
  });

  it("without a business there is no store and nothing is read", async () => {
    expect(await resolveStoreId(null, B)).toBeNull();
    expect(backend.calls).toHaveLength(0);
  });

  it("reads the business's active stores oldest first, and caches them for a minute", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    backend.handlers.table.stores = () => ({ data: ROWS });
    await resolveStoreId(BIZ);
    await resolveStoreId(BIZ, C);
    expect(backend.calls).toHaveLength(1);
    const ops = backend.calls[0].ops;
    expect(ops).toContainEqual(["eq", ["business_id", BIZ]]);
    expect(ops).toContainEqual(["eq", ["is_active", true]]);
    expect(ops).toContainEqual(["order", ["created_at", { ascending: true }]]);
    vi.setSystemTime(Date.now() + STORE_CACHE_MS + 1);
    await resolveStoreId(BIZ);
    expect(backend.calls).toHaveLength(2);
  });

  it("a read error reuses the stale list, or chooses nothing without one", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    backend.handlers.table.stores = () => ({ error: { message: "offline" } });
    expect(await resolveStoreId(BIZ, B)).toBeNull();

    backend.handlers.table.stores = () => ({ data: ROWS });
    expect(await resolveStoreId(BIZ)).toBe(B);
    vi.setSystemTime(Date.now() + STORE_CACHE_MS + 1);
    backend.handlers.table.stores = () => ({ error: { message: "offline" } });
    expect(await resolveStoreId(BIZ, C)).toBe(C);
    expect(await resolveStoreId(BIZ, FOREIGN)).toBe(B);
  });
});

describe("resolveStoreIdSync", () => {
  it.each([
    ["a fixed staff store", () => setStaffStoreContext(C, true), C],
    ["the stored valid selection", () => setActiveStore(B, BIZ), B],
    ["not the all-stores marker", () => setActiveStore("__all__", BIZ), null],
    ["not another business's selection", () => setActiveStore(B, OTHER_BIZ), null],
  ] as const)("%s", (_name, arrange, expected) => {
    arrange();
    expect(resolveStoreIdSync(BIZ)).toBe(expected);
    expect(backend.calls).toHaveLength(0);
  });

  it("a legacy id outside the cached store list is not used", async () => {
    backend.handlers.table.stores = () => ({ data: ROWS });
    await resolveStoreId(BIZ);
    localStorage.setItem(ACTIVE_STORE_KEY, FOREIGN);
    expect(resolveStoreIdSync(BIZ)).toBeNull();
  });
});

describe("the stored selection", () => {
  it.each([
    ["JSON of this business", JSON.stringify({ id: B, biz: BIZ }), B],
    ["JSON of another business", JSON.stringify({ id: B, biz: OTHER_BIZ }), null],
    ["the all-stores marker", JSON.stringify({ id: "__all__", biz: BIZ }), "__all__"],
    ["a bare legacy id", B, B],
    ["broken JSON", "{not json", null],
    ["nothing", null, null],
  ])("%s", (_name, raw, expected) => {
    if (raw !== null) localStorage.setItem(ACTIVE_STORE_KEY, raw);
    expect(readActiveStoreId(BIZ)).toBe(expected);
  });

  it("setActiveStore writes {id, biz} and removes the key for no store", () => {
    setActiveStore(B, BIZ);
    expect(JSON.parse(localStorage.getItem(ACTIVE_STORE_KEY)!)).toEqual({ id: B, biz: BIZ });
    setActiveStore(null, BIZ);
    expect(localStorage.getItem(ACTIVE_STORE_KEY)).toBeNull();
  });
});

describe("store codes", () => {
  it.each([
    ["Downtown", "DOWN"],
    ["hq", "HQ"],
    ["Downtown Branch", "DB"],
    ["  west   end  store ", "WES"],
    ["North South East West Central", "NSEW"],
    ["", ""],
  ])("storeCodeFromName(%j) is %j", (name, code) => {
    expect(storeCodeFromName(name)).toBe(code);
  });

  it.each([
    ["two stores, DT selected", "true", "DT", "DT-1001"],
    ["one store", null, "DT", "1001"],
    ["several stores, no code stored", "true", null, "1001"],
    ["several stores, blank code", "true", "  ", "1001"],
  ])("prefixWithStoreCode: %s", (_name, multi, code, expected) => {
    if (multi) localStorage.setItem(MULTI_STORE_KEY, multi);
    if (code !== null) localStorage.setItem(ACTIVE_STORE_CODE_KEY, code);
    expect(prefixWithStoreCode(1001)).toBe(expected);
  });
});

describe("writing stores", () => {
  it("createStore books the store to the given business, active, whatever the fields say", async () => {
    backend.handlers.table.stores = () => ({ data: { id: C } });
    await createStore({ name: "Annex", business_id: OTHER_BIZ } as never, BIZ);
    expect(backend.op(backend.calls[0], "insert")?.[0][0]).toEqual({ name: "Annex", business_id: BIZ, is_active: true });
    await expect(createStore({ name: "Annex" }, null)).rejects.toThrow("businessId required");
  });
});
