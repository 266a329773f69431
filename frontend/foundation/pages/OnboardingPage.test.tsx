vi.mock("../data/client", async () => ({ supabase: (await import("../business/testBackend")).backend.client }));

import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthStateContext, type AuthState, type Business } from "../auth";
import { backend } from "../business/testBackend";
import { currentTimeZone, setBusinessTimeZone } from "../time";
import OnboardingPage from "./OnboardingPage";

const STORE = "00000000-0000-4000-8000-000000000001";

function mount(business: Business | null) {
  const auth = {
    user: { id: "u1", email: "o@example.test" },
    profile: { id: "u1", business_id: business?.id ?? null, full_name: "Olive", role: "owner", email: "o@example.test" },
    business,
    updateBusiness: vi.fn(),
    refreshProfile: vi.fn(async () => undefined),
    signOut: vi.fn(async () => undefined),
  } as unknown as AuthState;
  render(
    <QueryClientProvider client={new QueryClient()}>
      <AuthStateContext.Provider value={auth}>
        <MemoryRouter initialEntries={["/onboarding"]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
          <Routes>
            <Route path="/onboarding" element={<OnboardingPage />} />
            <Route path="/" element={<h1>Dashboard home</h1>} />
          </Routes>
        </MemoryRouter>
      </AuthStateContext.Provider>
    </QueryClientProvider>,
  );
  return auth;
}

const field = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const writes = (table: string, method: string) =>
  backend.calls.filter((c) => c.table === table && c.ops.some(([m]) => m === method)).map((c) => backend.op(c, method)![0][0]);

beforeEach(() => {
  backend.reset();
  setBusinessTimeZone(null);
  backend.handlers.table.stores = (call) => (call.ops.some(([m]) => m === "select") && !call.ops.some(([m]) => m === "update") ? { data: [{ id: STORE, name: "Main Store" }] } : { data: { id: STORE } });
});
afterEach(cleanup);

describe("onboarding", () => {
  it("completes the set-up: business record, first store, time zone, then the dashboard", async () => {
    const auth = mount({ id: "b1", name: "My Business", setup_completed: false, timezone: "UTC" });
    field("Business name", "Chai Corner");
    field("Category", "Food & Beverage");
    field("Industry", "Cloud Kitchen");
    field("Country", "India");
    expect(screen.getByLabelText("Currency")).toHaveValue("INR");
    expect(screen.getByLabelText("Tax system")).toHaveValue("india_gst");
    field("Time zone", "Asia/Kolkata");
    field("First store", "Park Street");
    fireEvent.click(screen.getByRole("button", { name: "Finish set-up" }));

    expect(await screen.findByRole("heading", { name: "Dashboard home" })).toBeInTheDocument();
    expect(writes("businesses", "update")).toEqual([
      expect.objectContaining({
        name: "Chai Corner",
        category: "Food & Beverage",
        industry: "Cloud Kitchen",
        business_type: "restaurant",
        country: "India",
        currency: "INR",
        tax_system: "india_gst",
        timezone: "Asia/Kolkata",
        setup_completed: true,
      }),
    ]);
    expect(backend.calls.find((c) => c.rpc === "seed_business_defaults")?.args).toEqual({ p_business_id: "b1" });
    // The seeded store becomes the named first store rather than a second one.
    expect(writes("stores", "update")).toEqual([{ name: "Park Street", code: "PS" }]);
    expect(writes("stores", "insert")).toEqual([]);
    expect(auth.updateBusiness).toHaveBeenCalledWith(expect.objectContaining({ setup_completed: true }));
    expect(auth.refreshProfile).toHaveBeenCalled();
    expect(currentTimeZone()).toBe("Asia/Kolkata");
  });

  it.each([
    ["no name", { "Business name": "" }, "Enter your business name."],
    ["a zone the formatter refuses", { "Time zone": "Mars/Olympus" }, "Choose a valid time zone."],
    ["no first store", { "First store": " " }, "Name your first store."],
  ])("refuses %s and writes nothing", async (_name, overrides, message) => {
    mount({ id: "b1", name: "My Business", setup_completed: false });
    const values: Record<string, string> = { "Business name": "Chai Corner", Category: "Retail", Country: "Kenya", "Time zone": "Africa/Nairobi", ...overrides };
    for (const [label, value] of Object.entries(values)) field(label, value);
    fireEvent.click(screen.getByRole("button", { name: "Finish set-up" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(backend.calls).toHaveLength(0);
  });

  it("creates the business first when it could not be created at sign-up, and reports a failed save", async () => {
    backend.handlers.table.businesses = (call) =>
      call.ops.some(([m]) => m === "insert") ? { data: { id: "b-new", name: "My Business", setup_completed: false } } : { error: { message: "write refused" } };
    mount(null);
    field("Business name", "Chai Corner");
    field("Category", "Retail");
    field("Country", "Kenya");
    field("Time zone", "Africa/Nairobi");
    fireEvent.click(screen.getByRole("button", { name: "Finish set-up" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("write refused");
    await waitFor(() => expect(writes("businesses", "insert")).toHaveLength(1));
    expect(backend.calls.find((c) => c.rpc === "seed_business_defaults")?.args).toEqual({ p_business_id: "b-new" });
    expect(screen.queryByRole("heading", { name: "Dashboard home" })).toBeNull();
  });
});
