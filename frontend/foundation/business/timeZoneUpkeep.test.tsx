vi.mock("../data/client", async () => ({ supabase: (await import("./testBackend")).backend.client }));

import { cleanup, render, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthStateContext, StaffAuthContext, type AuthState } from "../auth";
import { currentTimeZone, setBusinessTimeZone } from "../time";
import { backend } from "./testBackend";
import { staffState } from "./testStaff";
import { resetTimeZoneUpkeep, useBusinessTimeZoneUpkeep } from "./timeZoneUpkeep";

function Upkeep() {
  useBusinessTimeZoneUpkeep();
  return null;
}

function mount(business: Record<string, unknown>, role = "owner") {
  const auth = { business: { id: "b1", name: "Shop", ...business }, profile: { id: "u1", role }, user: { id: "u1" }, updateBusiness: vi.fn() } as unknown as AuthState;
  render(
    <QueryClientProvider client={new QueryClient()}>
      <AuthStateContext.Provider value={auth}>
        <StaffAuthContext.Provider value={staffState(null)}>
          <Upkeep />
        </StaffAuthContext.Provider>
      </AuthStateContext.Provider>
    </QueryClientProvider>,
  );
  return auth;
}

const zoneWrites = () => backend.calls.filter((c) => c.table === "businesses").map((c) => backend.op(c, "update")?.[0][0]);

beforeEach(() => {
  backend.reset();
  resetTimeZoneUpkeep();
  setBusinessTimeZone(null);
  const real = Intl.DateTimeFormat.prototype.resolvedOptions;
  vi.spyOn(Intl.DateTimeFormat.prototype, "resolvedOptions").mockImplementation(function (this: Intl.DateTimeFormat) {
    return { ...real.call(this), timeZone: "Europe/Lisbon" };
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("business time zone upkeep", () => {
  it("applies the loaded business's zone", () => {
    mount({ setup_completed: true, timezone: "Asia/Tokyo" });
    expect(currentTimeZone()).toBe("Asia/Tokyo");
    expect(zoneWrites()).toEqual([]);
  });

  it("gives a new owner's business without a zone the browser's zone, once per page", async () => {
    const auth = mount({ setup_completed: false, timezone: "UTC" });
    await waitFor(() => expect(zoneWrites()).toEqual([{ timezone: "Europe/Lisbon" }]));
    await waitFor(() => expect(auth.updateBusiness).toHaveBeenCalledWith({ timezone: "Europe/Lisbon" }));
    expect(currentTimeZone()).toBe("Europe/Lisbon");
    cleanup();
    mount({ setup_completed: false, timezone: null });
    await new Promise((r) => setTimeout(r, 0));
    expect(zoneWrites()).toHaveLength(1);
  });

  it.each([
    ["a completed set-up", { setup_completed: true, timezone: "UTC" }, "owner"],
    ["a zone already chosen", { setup_completed: false, timezone: "America/Lima" }, "owner"],
    ["a role other than the owner's", { setup_completed: false, timezone: null }, "admin"],
  ])("leaves %s alone", async (_name, business, role) => {
    mount(business, role);
    await new Promise((r) => setTimeout(r, 0));
    expect(zoneWrites()).toEqual([]);
  });
});
