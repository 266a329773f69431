vi.mock("../data/client", async () => ({ supabase: (await import("../business/testBackend")).backend.client }));

import { Suspense } from "react";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthStateContext, StaffAuthContext, type AuthState } from "../auth";
import { ActiveStoreProvider, ModuleProvider, staffModuleEntry } from "../business";
import { backend } from "../business/testBackend";
import { staffState } from "../business/testStaff";
import { dismissToast, getToasts } from "../ui/toast";
import StaffPortalLayout, { portalModules } from "./StaffPortal";

function mount(path: string, staff = staffState({})) {
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <ActiveStoreProvider>
        <AuthStateContext.Provider value={{ business: null, profile: null, user: null } as unknown as AuthState}>
          <StaffAuthContext.Provider value={staff}>
            <ModuleProvider>
              <MemoryRouter initialEntries={[path]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
                <Suspense fallback={<p>loading</p>}>
                  <Routes>
                    <Route path="/staff/*" element={<StaffPortalLayout />} />
                  </Routes>
                </Suspense>
              </MemoryRouter>
            </ModuleProvider>
          </StaffAuthContext.Provider>
        </AuthStateContext.Provider>
      </ActiveStoreProvider>
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  backend.reset();
  dismissToast();
  backend.handlers.rpc.get_staff_modules = () => ({ data: [{ module_key: "pos" }] });
});
afterEach(cleanup);

describe("staff portal", () => {
  it.each([
    ["the dashboard first, assigned or not", ["pos", "dashboard"], null, ["dashboard", "pos"]],
    ["an accountant's client allows only some", ["reports", "pos", "tax"], ["tax", "reports"], ["dashboard", "reports", "tax"]],
  ])("module list: %s", (_name, keys, allowed, expected) => {
    const assigned = keys.map((k) => staffModuleEntry(k));
    expect(portalModules(assigned, allowed).map((m) => m.id)).toEqual(expected);
  });

  it("a register-only member sees only the register, opens it, and is refused another module", async () => {
    backend.handlers.rpc.user_has_module = (call) => ({ data: (call.args as { p_modules: string[] }).p_modules[0] === "pos" });
    mount("/staff/modules/pos");
    const nav = screen.getByRole("navigation", { name: "Your Modules" });
    await waitFor(() => expect(within(nav).getAllByRole("link").map((a) => a.textContent)).toEqual(["Dashboard", "Pos", "My Profile", "Preferences"]));
    expect(await screen.findByRole("heading", { name: "Pos" })).toBeInTheDocument();
    expect(screen.getByText("Pos", { selector: ".staff-title" })).toBeInTheDocument();
    cleanup();

    mount("/staff/modules/inventory");
    expect(await screen.findByRole("heading", { name: "Access Denied" })).toBeInTheDocument();
    expect(screen.getByText("You do not have permission to access the Inventory module.")).toBeInTheDocument();
  });

  it("My Profile: the name is required; saving sends every field", async () => {
    backend.handlers.rpc.get_my_staff_profile = () => ({ data: [{ staff_name: "Sam Staff", email: "sam@example.test", department: "Front" }] });
    mount("/staff/profile");
    const name = await screen.findByLabelText("Name");
    expect(name).toHaveValue("Sam Staff");
    fireEvent.change(name, { target: { value: "  " } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Name is required.");
    expect(backend.calls.some((c) => c.rpc === "update_my_staff_profile")).toBe(false);

    fireEvent.change(name, { target: { value: "Samuel Staff" } });
    fireEvent.change(screen.getByLabelText("Designation"), { target: { value: "Cashier" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(getToasts()[0]?.title).toBe("Profile updated."));
    expect(backend.calls.find((c) => c.rpc === "update_my_staff_profile")?.args).toEqual({
      p_staff_name: "Samuel Staff",
      p_email: "sam@example.test",
      p_mobile_number: null,
      p_department: "Front",
      p_designation: "Cashier",
      p_registration_number: null,
      p_address: null,
    });
  });
});
