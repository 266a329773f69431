import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { MemoryRouter, useNavigate, type NavigateFunction } from "react-router-dom";
import { LoadingStateProvider, useLoadingState, type LoadingState } from "./loadingState";
import { RouteTracker } from "./RouteTracker";

let navigate!: NavigateFunction;
let loading!: LoadingState;
function Grab() {
  navigate = useNavigate();
  loading = useLoadingState();
  return null;
}

function mount() {
  render(
    <MemoryRouter initialEntries={["/pos?tab=1"]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
      <LoadingStateProvider>
        <Grab />
        <RouteTracker />
      </LoadingStateProvider>
    </MemoryRouter>,
  );
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("RouteTracker", () => {
  it("snapshots every location and ends the navigation 150 ms after a path change", () => {
    vi.useFakeTimers();
    vi.spyOn(window, "scrollTo").mockImplementation(() => undefined);
    const measure = vi.spyOn(performance, "measure");
    mount();
    expect(JSON.parse(sessionStorage.getItem("app_session_state") ?? "null")).toMatchObject({
      path: "/pos",
      search: "?tab=1",
      scrollX: 0,
      scrollY: 0,
      timestamp: expect.any(Number),
    });

    act(() => loading.startNavigation());
    act(() => navigate("/customers"));
    expect(JSON.parse(sessionStorage.getItem("app_session_state") ?? "null")).toMatchObject({ path: "/customers", search: "" });
    act(() => void vi.advanceTimersByTime(149));
    expect(loading.isNavigating).toBe(true);
    act(() => void vi.advanceTimersByTime(1));
    expect(loading.isNavigating).toBe(false);
    expect(measure).toHaveBeenCalledWith("navigation_/pos_to_/customers", expect.any(String), expect.any(String));
    expect(window.scrollTo).toHaveBeenCalledWith({ top: 0, behavior: "smooth" });
  });

  it("logs a failed snapshot and carries on", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    mount();
    expect(warn).toHaveBeenCalledWith("Failed to save session state:", expect.any(DOMException));
  });
});
