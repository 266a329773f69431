import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../data/client", () => ({
  supabase: { rpc: vi.fn(async () => ({ error: null })), from: vi.fn(() => ({ insert: vi.fn(async () => ({})) })) },
}));
vi.mock("../config", () => ({
  APP_VERSION: "2.5.3",
  settings: { errorReportingUrl: "https://collector.test/events", publicWebUrl: "" },
}));

const fetchMock = vi.fn(async () => new Response("{}"));

// Fresh reporter state per test: it is deliberately page-global.
async function loadReporter() {
  vi.resetModules();
  return import("./errorReporter");
}

function sentEvents() {
  return fetchMock.mock.calls.map((call) => {
    const [url, init] = call as unknown as [string, RequestInit];
    expect(url).toBe("https://collector.test/events");
    expect(init).toMatchObject({ method: "POST", keepalive: true });
    return JSON.parse(String(init.body));
  });
}

beforeEach(() => {
  fetchMock.mockClear();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("error reporter", () => {
  it("queues in order before start-up, then sends with tags and user but never an e-mail", async () => {
    const r = await loadReporter();
    r.setReporterUser("user-1", "owner@shop.example", "biz-1");
    r.captureException(new Error("first for jane.doe+pos@mail.example.com"), { type: "sale" });
    r.captureCriticalException(new Error("second"));
    r.captureException("not an error");
    expect(fetchMock).not.toHaveBeenCalled();

    await r.initErrorReporter();
    const events = sentEvents();
    expect(events.map((e) => e.exception.values[0].value)).toEqual(["first for [redacted-email]", "second"]);
    expect(events[0]).toMatchObject({
      level: "error",
      tags: { platform: "web", app_version: "2.5.3", report_type: "sale" },
      user: { id: "user-1", business_id: "biz-1" },
      environment: "production",
    });
    expect(events[1]).toMatchObject({ level: "fatal", tags: { critical: "money", report_type: "captured" } });
    const body = JSON.stringify(events);
    expect(body).not.toMatch(/jane\.doe|owner@shop\.example/);
  });

  it("throttles each message and critical tag pair to once per 10 s", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-01-01T10:00:00Z"));
    const r = await loadReporter();
    await r.initErrorReporter();
    r.captureException(new Error("same"));
    r.captureException(new Error("same"));
    r.captureCriticalException(new Error("same"));
    expect(sentEvents()).toHaveLength(2);

    vi.setSystemTime(new Date("2026-01-01T10:00:10Z"));
    r.captureException(new Error("same"));
    expect(sentEvents()).toHaveLength(3);
  });

  it("starts only once", async () => {
    const r = await loadReporter();
    await Promise.all([r.initErrorReporter(), r.initErrorReporter()]);
    await r.initErrorReporter();
    r.captureException(new Error("once"));
    expect(sentEvents()).toHaveLength(1);
  });
});
