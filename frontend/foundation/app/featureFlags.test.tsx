import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";

const select = vi.fn();
vi.mock("../data/client", () => ({ supabase: { from: () => ({ select: (...a: unknown[]) => select(...a) }) } }));
vi.mock("../config", () => ({ settings: { statusPageUrl: "https://status.test" } }));

import { FeatureGuard } from "./featureFlags";

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

function renderGuard(path: string, variant?: "internal" | "public") {
  const client = new QueryClient({ defaultOptions: { queries: { retryDelay: 0 } } });
  return render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={[path]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
        <Routes>
          <Route
            path="*"
            element={
              <>
                <FeatureGuard flag="module_pos" title="Point of Sale" variant={variant}>
                  <p>register</p>
                </FeatureGuard>
                <Where />
              </>
            }
          />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

beforeEach(() => select.mockReset());

describe("FeatureGuard", () => {
  it.each([
    ["switched on", [{ key: "module_pos", is_enabled: true }]],
    ["unknown to the table", [{ key: "module_payments", is_enabled: false }]],
  ])("renders the feature when %s", async (_case, rows) => {
    select.mockResolvedValue({ data: rows, error: null });
    renderGuard("/pos");
    await waitFor(() => expect(select).toHaveBeenCalledWith("key, is_enabled"));
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(screen.getByText("register")).toBeInTheDocument();
    expect(screen.queryByText(/temporarily unavailable/)).toBeNull();
  });

  it("keeps the feature when the flags cannot be read, after one retry", async () => {
    select.mockResolvedValue({ data: null, error: { message: "permission denied" } });
    renderGuard("/pos");
    await waitFor(() => expect(select).toHaveBeenCalledTimes(2));
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(select).toHaveBeenCalledTimes(2);
    expect(screen.getByText("register")).toBeInTheDocument();
  });

  it.each([
    ["/pos", "/dashboard"],
    ["/staff/modules/pos", "/staff/dashboard"],
  ])("switched off at %s: explains, links the status page and goes back to %s", async (path, target) => {
    select.mockResolvedValue({ data: [{ key: "module_pos", is_enabled: false }], error: null });
    renderGuard(path);
    expect(await screen.findByText("Point of Sale is temporarily unavailable")).toBeInTheDocument();
    expect(screen.queryByText("register")).toBeNull();
    expect(screen.getByText(/^We've switched this off briefly/)).toBeInTheDocument();
    expect(screen.getByText("Live updates:", { exact: false })).toHaveTextContent("Live updates: https://status.test");
    fireEvent.click(screen.getByRole("button", { name: "Back to dashboard" }));
    expect(screen.getByTestId("where")).toHaveTextContent(target);
  });

  it("public variant speaks to the shopper, without staff links", async () => {
    select.mockResolvedValue({ data: [{ key: "module_pos", is_enabled: false }], error: null });
    renderGuard("/shop/abc", "public");
    expect(
      await screen.findByText(
        "Self-checkout is paused right now — please see a member of staff, who will be happy to help you complete your purchase.",
      ),
    ).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Back to dashboard" })).toBeNull();
  });
});
