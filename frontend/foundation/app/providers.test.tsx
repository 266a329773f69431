import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { ConfirmProvider, useConfirm, type ConfirmFn } from "./confirm";
import { LoadingIndicator, LoadingStateProvider, useLoadingState, type LoadingState } from "./loadingState";

// A plain stub: the audit write's rejection must reach the component untouched.
const auditCalls: unknown[][] = [];
let auditResult: () => Promise<void> = async () => undefined;
vi.mock("../data/audit", () => ({
  logAudit: (...args: unknown[]) => {
    auditCalls.push(args);
    return auditResult();
  },
}));
vi.mock("../config", () => ({ settings: { publicSiteUrl: "https://kelvora.test" } }));

import { CookieConsentBanner } from "./CookieConsentBanner";

describe("ConfirmProvider", () => {
  it("resolves true on confirm and false on cancel or Escape", async () => {
    let confirm!: ConfirmFn;
    function Grab() {
      confirm = useConfirm();
      return null;
    }
    render(
      <ConfirmProvider>
        <Grab />
      </ConfirmProvider>,
    );

    let answer!: Promise<boolean>;
    const ask = (options: Parameters<ConfirmFn>[0]) =>
      act(() => {
        answer = confirm(options);
      });

    ask({ title: "Delete sale?", description: "Gone for good.", confirmLabel: "Delete" });
    fireEvent.click(await screen.findByRole("button", { name: "Delete" }));
    await expect(answer).resolves.toBe(true);

    ask({ title: "Again?" });
    fireEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    await expect(answer).resolves.toBe(false);

    ask({ title: "Once more?" });
    expect(await screen.findByRole("button", { name: "Confirm" })).toBeInTheDocument();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    await expect(answer).resolves.toBe(false);
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });
});

describe("loading indicator", () => {
  let state!: LoadingState;
  function Grab() {
    state = useLoadingState();
    return null;
  }
  beforeEach(() => {
    vi.useFakeTimers();
    render(
      <LoadingStateProvider>
        <Grab />
        <LoadingIndicator />
      </LoadingStateProvider>,
    );
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  const bar = () => screen.queryByRole("progressbar");
  const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

  it("never shows for work under 150 ms", () => {
    act(() => state.startLoading());
    advance(140);
    act(() => state.stopLoading());
    advance(1000);
    expect(bar()).toBeNull();
  });

  it("shows after 150 ms from 10 %, grows up to 90 %, then 100 % and gone 300 ms later", () => {
    act(() => state.startNavigation());
    advance(150);
    expect(bar()).toHaveAttribute("aria-valuenow", "10");
    expect(screen.getByText("Navigating...")).toBeInTheDocument();
    advance(20_000);
    expect(Number(bar()?.getAttribute("aria-valuenow"))).toBeLessThanOrEqual(90);
    act(() => state.stopNavigation());
    expect(bar()).toHaveAttribute("aria-valuenow", "100");
    advance(299);
    expect(bar()).not.toBeNull();
    advance(1);
    expect(bar()).toBeNull();
  });

  it("clears everything after 30 s and ignores starts while hidden", () => {
    act(() => state.startLoading("Saving..."));
    advance(29_999);
    expect(state.isLoading).toBe(true);
    advance(1);
    expect(state.isLoading).toBe(false);

    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    act(() => state.startLoading());
    expect(state.isLoading).toBe(false);
  });
});

describe("CookieConsentBanner", () => {
  const renderAt = (path: string) =>
    render(
      <MemoryRouter initialEntries={[path]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
        <CookieConsentBanner />
      </MemoryRouter>,
    );

  beforeEach(() => {
    auditCalls.length = 0;
    auditResult = async () => undefined;
  });

  it("records the choice even when the audit write fails", async () => {
    auditResult = () => Promise.reject(new Error("offline"));
    const heard = vi.fn();
    window.addEventListener("klv:consent-change", heard);
    renderAt("/");
    const bar = screen.getByRole("dialog", { name: "Cookie consent" });
    expect(screen.getByRole("link", { name: "Privacy Policy" })).toHaveAttribute("href", "https://kelvora.test/privacy-policy");

    fireEvent.click(screen.getByRole("button", { name: "Accept all" }));
    expect(bar).not.toBeInTheDocument();
    expect(localStorage.getItem("klv_cookie_consent")).toBe("all");
    expect((heard.mock.calls[0][0] as CustomEvent).detail).toEqual({ consent: "all" });
    expect(auditCalls).toEqual([
      [
        "CONSENT_UPDATED",
        "cookie_consent",
        undefined,
        { consent: "all", user_agent: navigator.userAgent, timestamp: expect.any(String) },
      ],
    ]);
    window.removeEventListener("klv:consent-change", heard);
  });

  it("Dismiss counts as essential", () => {
    renderAt("/");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(localStorage.getItem("klv_cookie_consent")).toBe("essential");
  });

  it("announces a stored choice at start-up and stays hidden; never shows on public pages", () => {
    localStorage.setItem("klv_cookie_consent", "essential");
    const heard = vi.fn();
    window.addEventListener("klv:consent-change", heard);
    renderAt("/");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect((heard.mock.calls[0][0] as CustomEvent).detail).toEqual({ consent: "essential" });
    window.removeEventListener("klv:consent-change", heard);

    localStorage.clear();
    renderAt("/shop/abc");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
