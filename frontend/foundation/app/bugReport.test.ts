import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const rpc = vi.fn();
const insert = vi.fn();
const from = vi.fn((_table: string) => ({ insert }));
vi.mock("../data/client", () => ({ supabase: { rpc: (...a: unknown[]) => rpc(...a), from: (t: string) => from(t) } }));

import { bugFingerprint, reportBug, setBugReportUser, stringHash } from "./bugReport";
import { safePath } from "./safeUrl";

let seq = 0;
const unique = (label: string) => `${label} #${++seq}`;

beforeEach(() => {
  rpc.mockReset().mockResolvedValue({ data: null, error: null });
  insert.mockReset().mockResolvedValue({ data: null, error: null });
  from.mockClear();
  window.history.replaceState(null, "", "/");
});

afterEach(() => {
  vi.useRealTimers();
  setBugReportUser(null, null);
});

describe("fingerprint", () => {
  it("uses the 32-bit ×31 hash with signed wrap-around", () => {
    expect(stringHash("abc")).toBe(96354);
    // A known string whose hash wraps to the smallest 32-bit integer.
    expect(stringHash("polygenelubricants")).toBe(-2147483648);
  });

  it("hashes the message with the first line from our own sources", () => {
    const stack = [
      "Error: boom",
      "    at run (http://localhost/node_modules/react-dom/index.js:1:2)",
      "    at Cart (http://localhost/pos/cart/Cart.tsx:10:3)",
      "    at Other (http://localhost/foundation/x.ts:1:1)",
    ].join("\n");
    const expected = Math.abs(stringHash("boom|at Cart (http://localhost/pos/cart/Cart.tsx:10:3)")).toString(36);
    expect(bugFingerprint("boom", stack)).toBe(expected);
    expect(bugFingerprint("boom", "no frames")).toBe(Math.abs(stringHash("boom|")).toString(36));
  });
});

describe("reportBug", () => {
  it("sends the same error once a minute", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-01-01T10:00:00Z"));
    const message = unique("dup");
    await reportBug(message, "stack");
    await reportBug(message, "stack");
    expect(rpc).toHaveBeenCalledTimes(1);

    vi.setSystemTime(new Date("2026-01-01T10:00:59Z"));
    await reportBug(message, "stack");
    expect(rpc).toHaveBeenCalledTimes(1);

    vi.setSystemTime(new Date("2026-01-01T10:01:01Z"));
    await reportBug(message, "stack");
    expect(rpc).toHaveBeenCalledTimes(2);
  });

  it("builds the record and falls back to the table with its own column names", async () => {
    sessionStorage.setItem("_sid", "tab1");
    setBugReportUser("user-1", "biz-1");
    rpc.mockResolvedValue({ data: null, error: { message: "function missing" } });
    const message = unique("fallback");
    await reportBug(message, "s".repeat(6000), undefined, "c".repeat(4000));

    const [name, record] = rpc.mock.calls[0];
    expect(name).toBe("upsert_bug_report");
    expect(record).toMatchObject({
      p_error_message: message,
      p_error_type: "runtime",
      p_session_id: "tab1",
      p_user_id: "user-1",
      p_business_id: "biz-1",
    });
    expect(record.p_error_stack).toHaveLength(5000);
    expect(record.p_component_stack).toHaveLength(3000);

    expect(from).toHaveBeenCalledWith("bug_reports");
    const row = insert.mock.calls[0][0];
    expect(Object.keys(row).sort()).toEqual(
      [
        "business_id",
        "component_stack",
        "error_message",
        "error_stack",
        "error_type",
        "fingerprint",
        "page_path",
        "page_url",
        "session_id",
        "user_agent",
        "user_id",
      ].sort(),
    );
    expect(row).toMatchObject({ error_message: message, fingerprint: record.p_fingerprint, user_id: "user-1" });
  });

  it("swallows every failure", async () => {
    rpc.mockRejectedValue(new Error("offline"));
    insert.mockRejectedValue(new Error("offline"));
    await expect(reportBug(unique("throws"))).resolves.toBeUndefined();
    expect(insert).toHaveBeenCalledTimes(1);
  });

  it("keeps URL secrets out of the report", async () => {
    window.history.replaceState(null, "", "/shop/tok_secret123/cart?pin=1234#access_token=abc");
    await reportBug(unique("url"));
    const record = rpc.mock.calls[0][1];
    expect(record.p_page_url).toBe(`${window.location.origin}/shop/:token/cart`);
    expect(record.p_page_path).toBe("/shop/:token/cart");
    expect(JSON.stringify(record)).not.toMatch(/tok_secret123|1234|access_token/);
  });
});

describe("safePath", () => {
  it.each([
    ["/shop/abc", "/shop/:token"],
    ["/shop/thanks", "/shop/thanks"],
    ["/kiosk/k1/help", "/kiosk/:token/help"],
    ["/kiosk", "/kiosk"],
    ["/book/b-9", "/book/:token"],
    ["/staff/setup?token=abc", "/staff/setup"],
    ["/invoices/42#x", "/invoices/42"],
  ])("%s → %s", (input, expected) => {
    expect(safePath(input)).toBe(expected);
  });
});
