import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";

vi.mock("./pageNav", () => ({ reloadPage: vi.fn(), loadPage: vi.fn() }));
vi.mock("./bugReport", () => ({ reportBug: vi.fn(async () => undefined) }));
vi.mock("./errorReporter", () => ({ captureException: vi.fn() }));

import { reportBug } from "./bugReport";
import { AppErrorBoundary, classifyAppError, SectionErrorBoundary } from "./ErrorBoundaries";
import { captureException } from "./errorReporter";
import { loadPage, reloadPage } from "./pageNav";

function Thrower({ error }: { error: unknown }): null {
  throw error;
}

const named = (name: string, message: string) => Object.assign(new Error(message), { name });

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.mocked(reloadPage).mockClear();
  vi.mocked(loadPage).mockClear();
  vi.mocked(captureException).mockClear();
  vi.mocked(reportBug).mockClear();
});
afterEach(() => vi.restoreAllMocks());

describe("classifyAppError", () => {
  it.each([
    [new TypeError("Failed to fetch dynamically imported module: /assets/a.js"), "module"],
    [new Error("Failed to load module script: MIME type"), "module"],
    [named("ChunkLoadError", "Loading chunk 3 failed"), "module"],
    [new TypeError("Importing a module script failed."), "module"],
    [new TypeError("Failed to fetch"), "connection"],
    [new Error("NetworkError when attempting to fetch resource."), "connection"],
    [new Error("Request timeout after 30s"), "connection"],
    [new Error("Cannot read properties of undefined"), "application"],
    ["a thrown string", "application"],
  ])("%s → %s", (error, kind) => {
    expect(classifyAppError(error)).toBe(kind);
  });
});

describe("AppErrorBoundary", () => {
  it("shows the application error with its details and reports it", () => {
    render(
      <AppErrorBoundary>
        <Thrower error={new Error("totals out of range")} />
      </AppErrorBoundary>,
    );
    expect(screen.getByRole("heading", { name: "Application Error" })).toBeInTheDocument();
    expect(screen.getByText("We encountered an unexpected error. Your data is safe.")).toBeInTheDocument();
    expect(screen.getByText("Error Details")).toBeInTheDocument();
    expect(screen.getByText("Error: totals out of range")).toBeInTheDocument();
    const [error, context] = vi.mocked(captureException).mock.calls[0];
    expect((error as Error).message).toBe("totals out of range");
    expect(context?.componentStack).toContain("Thrower");

    fireEvent.click(screen.getByRole("button", { name: "Try Again" }));
    expect(reloadPage).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Go Home" }));
    expect(loadPage).toHaveBeenCalledWith("/");
  });

  it("recovers from the first load failure, and shows the update screen without reloading for a second within 15 s", async () => {
    const failure = new TypeError("Failed to fetch dynamically imported module: /assets/pos.js");
    const first = render(
      <AppErrorBoundary>
        <Thrower error={failure} />
      </AppErrorBoundary>,
    );
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));
    first.unmount();

    render(
      <AppErrorBoundary>
        <Thrower error={failure} />
      </AppErrorBoundary>,
    );
    expect(screen.getByRole("heading", { name: "Update Available" })).toBeInTheDocument();
    expect(screen.getByText("A new version is available. Please reload to apply changes.")).toBeInTheDocument();
    await new Promise((r) => setTimeout(r, 0));
    expect(reloadPage).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "Reload App" })).toBeInTheDocument();
  });

  it("shows the offline card for a load failure while offline, and leaves caches alone", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    render(
      <AppErrorBoundary>
        <Thrower error={new TypeError("Importing a module script failed.")} />
      </AppErrorBoundary>,
    );
    expect(screen.getByText("You're offline — this page will load when the connection returns")).toBeInTheDocument();
    expect(sessionStorage.getItem("_chunk_recover_at")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(reloadPage).toHaveBeenCalledTimes(1);
  });

  it("shows the connection screen", () => {
    render(
      <AppErrorBoundary>
        <Thrower error={new TypeError("Failed to fetch")} />
      </AppErrorBoundary>,
    );
    expect(screen.getByRole("heading", { name: "Connection Lost" })).toBeInTheDocument();
    expect(screen.queryByText("Error Details")).toBeNull();
  });
});

describe("SectionErrorBoundary", () => {
  it("reports the component error and renders the children again on Try Again", () => {
    let fail = true;
    function Flaky() {
      const [n] = useState(1);
      if (fail) throw new Error("section broke");
      return <p>section ok {n}</p>;
    }
    render(
      <SectionErrorBoundary>
        <Flaky />
      </SectionErrorBoundary>,
    );
    expect(screen.getByText("Something went wrong")).toBeInTheDocument();
    expect(screen.getByText("We encountered an unexpected error in this component.")).toBeInTheDocument();
    expect(reportBug).toHaveBeenCalledWith("section broke", expect.any(String), "react-component-error", expect.stringContaining("Flaky"));

    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Try Again" }));
    expect(screen.getByText("section ok 1")).toBeInTheDocument();
  });
});
