import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../config", () => ({ settings: { publicWebUrl: "https://app.kelvora.test/" } }));

import { hostKind, isPublicPath, publicWebUrl } from "./host";

type HostGlobals = { __SHELL__?: unknown; KelvoraNative?: unknown };
const w = window as unknown as HostGlobals;

afterEach(() => {
  delete w.__SHELL__;
  delete w.KelvoraNative;
});

describe("isPublicPath", () => {
  it.each([
    ["/shop/abc", true],
    ["/shop", true],
    ["/shopping", false],
    ["/kiosk", true],
    ["/pay/ref-1", true],
    ["/pl/slug", true],
    ["/book/t", true],
    ["/portal/login", true],
    ["/customer-display", true],
    ["/invoice/42/pay", true],
    ["/invoice/42", false],
    ["/invoices/42", true],
    ["/invoices", false],
    ["/orders/9/track", true],
    ["/pos", false],
    ["/staff/dashboard", false],
  ])("%s → %s", (path, expected) => {
    expect(isPublicPath(path)).toBe(expected);
  });
});

describe("host kind", () => {
  it.each([
    ["browser", {}, "web", window.location.origin],
    ["desktop shell", { __SHELL__: { core: { invoke: () => Promise.resolve() } } }, "desktop", "https://app.kelvora.test"],
    ["shell object without invoke", { __SHELL__: { core: {} } }, "web", window.location.origin],
    ["mobile wrapper", { KelvoraNative: { isNativePlatform: () => true } }, "mobile", "https://app.kelvora.test"],
    ["wrapper in a browser", { KelvoraNative: { isNativePlatform: () => false } }, "web", window.location.origin],
  ])("%s", (_name, globals, kind, url) => {
    Object.assign(w, globals);
    expect(hostKind()).toBe(kind);
    expect(publicWebUrl()).toBe(url);
  });
});
