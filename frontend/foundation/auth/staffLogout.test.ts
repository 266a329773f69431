import { countUnsentSales, openExistingDb } from "./staffLogout";

/** Just enough of IndexedDB to tell an existing database from one that an open would create. */
function fakeIndexedDb(existing: Record<string, Record<string, number>>) {
  const aborted: string[] = [];
  const open = vi.fn((name: string) => {
    const req: Record<string, unknown> = {};
    setTimeout(() => {
      const stores = existing[name];
      if (!stores) {
        req.transaction = { abort: () => aborted.push(name) };
        (req.onupgradeneeded as () => void)?.();
        (req.onerror as () => void)?.();
        return;
      }
      req.result = {
        objectStoreNames: { contains: (s: string) => s in stores },
        transaction: (s: string) => ({
          objectStore: () => ({
            count: () => {
              const r: Record<string, unknown> = {};
              setTimeout(() => {
                r.result = stores[s];
                (r.onsuccess as () => void)?.();
              });
              return r;
            },
          }),
        }),
        close: () => undefined,
      };
      (req.onsuccess as () => void)?.();
    });
    return req;
  });
  vi.stubGlobal("indexedDB", { open });
  return { aborted };
}

afterEach(() => vi.unstubAllGlobals());

describe("unsent register sales", () => {
  it("counts the queued sales", async () => {
    fakeIndexedDb({ "kelvora-pos-offline": { pending_sales: 3 } });
    expect(await countUnsentSales()).toBe(3);
  });

  it("never creates the register's database just to count it", async () => {
    const { aborted } = fakeIndexedDb({});
    expect(await countUnsentSales()).toBe(0);
    expect(aborted).toEqual(["kelvora-pos-offline"]);
    expect(await openExistingDb("KelvoraOffline")).toBeNull();
  });
});
