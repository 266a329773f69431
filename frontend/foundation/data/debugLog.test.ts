import { dataDebugLog, debugClock } from "./debugLog";

describe("dataDebugLog", () => {
  afterEach(() => vi.restoreAllMocks());

  it("prints failures only while KLV_DEBUG_DATA is 1", () => {
    const spies = (["log", "info", "warn", "error", "debug"] as const).map((m) =>
      vi.spyOn(console, m).mockImplementation(() => {}),
    );
    const quiet = () => {
      dataDebugLog.fetch(["x"]);
      dataDebugLog.fetchSuccess(["x"]);
      dataDebugLog.cachePatch("x");
      dataDebugLog.invalidate("x");
      dataDebugLog.mutation("x");
      dataDebugLog.realtime("x");
      dataDebugLog.warn("x");
      dataDebugLog.info("x");
    };
    quiet();
    dataDebugLog.fetchError(["invoices", "b1"], new Error("e"));
    expect(spies.every((s) => s.mock.calls.length === 0)).toBe(true);

    localStorage.setItem("KLV_DEBUG_DATA", "1");
    quiet();
    expect(spies.every((s) => s.mock.calls.length === 0)).toBe(true);
    const error = new Error("e");
    dataDebugLog.fetchError(["invoices", "b1"], error);
    dataDebugLog.mutationError(["products"], "saveProduct", error);
    const lines = spies.flatMap((s) => s.mock.calls);
    expect(lines[0][0]).toMatch(/^🔴 \[FETCH-ERR\] \[invoices\] \d{2}:\d{2}:\d{2}\.\d{3}$/);
    expect(lines[0].slice(1)).toEqual([["invoices", "b1"], error]);
    expect(lines[1][0]).toMatch(/^💀 \[MUTATION-ERR\] \[products\] \d{2}:\d{2}:\d{2}\.\d{3} ← saveProduct$/);
  });

  it("uses the UTC clock", () => {
    expect(debugClock(new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 67)))).toBe("03:04:05.067");
  });
});
