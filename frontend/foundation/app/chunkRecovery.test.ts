import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./pageNav", () => ({ reloadPage: vi.fn(), loadPage: vi.fn() }));
vi.mock("./bugReport", () => ({ reportBug: vi.fn(async () => undefined) }));
vi.mock("./errorReporter", () => ({ captureException: vi.fn() }));

import { reportBug } from "./bugReport";
import {
  CHUNK_OFFLINE_EVENT,
  installGlobalErrorListeners,
  isChunkLoadError,
  recoverFromChunkError,
} from "./chunkRecovery";
import { captureException } from "./errorReporter";
import { reloadPage } from "./pageNav";

const steps: string[] = [];
const unregister = vi.fn(async () => {
  steps.push("unregister");
  return true;
});
const cacheDelete = vi.fn(async (key: string) => {
  steps.push(`delete ${key}`);
  return true;
});

function setOnline(online: boolean) {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(online);
}

beforeEach(() => {
  steps.length = 0;
  vi.mocked(reloadPage).mockReset().mockImplementation(() => void steps.push("reload"));
  vi.mocked(reportBug).mockClear();
  vi.mocked(captureException).mockClear();
  vi.stubGlobal("caches", { keys: async () => ["app-v1", "api-v1"], delete: cacheDelete });
  Object.defineProperty(navigator, "serviceWorker", {
    configurable: true,
    value: { getRegistrations: async () => [{ unregister }] },
  });
  setOnline(true);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("isChunkLoadError", () => {
  it.each([
    [new TypeError("Failed to fetch dynamically imported module: /assets/pos-1.js"), true],
    [new TypeError("Importing a module script failed."), true],
    ["error loading dynamically imported module", true],
    [{ reason: { message: "Loading chunk 12 failed." } }, true],
    [Object.assign(new Error("x"), { name: "ChunkLoadError" }), true],
    [new TypeError("Failed to fetch"), false],
    [null, false],
    [42, false],
  ])("%s → %s", (value, expected) => {
    expect(isChunkLoadError(value)).toBe(expected);
  });
});

describe("recoverFromChunkError", () => {
  it("reloads once after clearing caches and workers; a second failure within 15 s does not", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-01-01T10:00:00Z"));
    expect(recoverFromChunkError()).toBe(true);
    await vi.waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));
    expect(steps).toEqual(["unregister", "delete app-v1", "delete api-v1", "reload"]);
    expect(sessionStorage.getItem("_chunk_recover_at")).toBe(String(Date.parse("2026-01-01T10:00:00Z")));

    vi.setSystemTime(new Date("2026-01-01T10:00:14Z"));
    expect(recoverFromChunkError()).toBe(false);

    vi.setSystemTime(new Date("2026-01-01T10:00:16Z"));
    expect(recoverFromChunkError()).toBe(true);
  });

  it("still reloads when clearing fails", async () => {
    vi.stubGlobal("caches", { keys: async () => Promise.reject(new Error("denied")), delete: cacheDelete });
    expect(recoverFromChunkError()).toBe(true);
    await vi.waitFor(() => expect(reloadPage).toHaveBeenCalled());
  });

  it("offline: clears nothing, does not reload and leaves no stamp", async () => {
    setOnline(false);
    expect(recoverFromChunkError()).toBe(false);
    await new Promise((r) => setTimeout(r, 0));
    expect(steps).toEqual([]);
    expect(sessionStorage.getItem("_chunk_recover_at")).toBeNull();
  });
});

describe("global listeners", () => {
  function fireError(init: ErrorEventInit) {
    window.dispatchEvent(new ErrorEvent("error", init));
  }
  function fireRejection(reason: unknown) {
    const event = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.defineProperty(event, "reason", { value: reason });
    window.dispatchEvent(event);
  }

  it("routes load failures to recovery, or to the offline card when offline", async () => {
    const uninstall = installGlobalErrorListeners();
    const offlineCards = vi.fn();
    window.addEventListener(CHUNK_OFFLINE_EVENT, offlineCards);
    try {
      fireRejection(new TypeError("Failed to fetch dynamically imported module: /a.js"));
      await vi.waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));

      sessionStorage.clear();
      setOnline(false);
      fireError({ message: "Importing a module script failed." });
      expect(offlineCards).toHaveBeenCalledTimes(1);
      expect(reloadPage).toHaveBeenCalledTimes(1);
      expect(reportBug).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener(CHUNK_OFFLINE_EVENT, offlineCards);
      uninstall();
    }
  });

  it("reports other errors and rejections with their types and fallbacks", () => {
    const uninstall = installGlobalErrorListeners();
    try {
      const boom = new Error("boom");
      fireError({ message: "Uncaught Error: boom", error: boom });
      expect(captureException).toHaveBeenCalledWith(boom, { type: "runtime" });
      expect(reportBug).toHaveBeenLastCalledWith("boom", boom.stack, "runtime");

      fireError({ message: "Script error." });
      expect(reportBug).toHaveBeenLastCalledWith("Script error.", undefined, "runtime");

      fireError({});
      expect(reportBug).toHaveBeenLastCalledWith("Unknown error", undefined, "runtime");

      fireRejection("plain text");
      const wrapped = vi.mocked(captureException).mock.lastCall?.[0];
      expect(wrapped).toBeInstanceOf(Error);
      expect(vi.mocked(captureException).mock.lastCall?.[1]).toEqual({ type: "unhandled_promise" });
      expect(reportBug).toHaveBeenLastCalledWith("plain text", (wrapped as Error).stack, "unhandled_promise");

      fireRejection(undefined);
      expect(reportBug).toHaveBeenLastCalledWith("Unhandled promise rejection", expect.any(String), "unhandled_promise");
    } finally {
      uninstall();
    }
  });
});
