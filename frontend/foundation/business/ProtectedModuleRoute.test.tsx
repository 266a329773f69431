vi.mock("../data/client", async () => ({ supabase: (await import("./testBackend")).backend.client }));

import { act, cleanup, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StaffAuthContext, type StaffAuthState } from "../auth";
import { ModuleProvider, useModuleContext } from "./ModuleProvider";
import { ProtectedModuleRoute } from "./ProtectedModuleRoute";
import { getToasts } from "../ui/toast";
import { backend } from "./testBackend";
import { staffState } from "./testStaff";

let where = "";
let moduleState: ReturnType<typeof useModuleContext>;
function Probe() {
  where = useLocation().pathname;
  moduleState = useModuleContext();
  return null;
}

function renderAt(path: string, staff: StaffAuthState) {
  render(
    <StaffAuthContext.Provider value={staff}>
      <ModuleProvider>
        <MemoryRouter initialEntries={[path]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
          <Routes>
            <Route path="/staff/modules/:moduleId/*" element={<ProtectedModuleRoute><p>module page</p></ProtectedModuleRoute>} />
            <Route path="/staff/login" element={<p>login page</p>} />
          </Routes>
          <Probe />
        </MemoryRouter>
      </ModuleProvider>
    </StaffAuthContext.Provider>,
  );
}

const flush = () => act(async () => {
  await vi.advanceTimersByTimeAsync(700);
});

beforeEach(() => {
  vi.useFakeTimers();
  backend.reset();
  backend.handlers.rpc.get_staff_modules = () => ({ data: [{ module_key: "pos", access_granted: true }] });
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("ProtectedModuleRoute", () => {
  type Answer = { data?: unknown; error?: unknown };
  it.each<[string, Answer[], string | RegExp, number]>([
    ["allowed", [{ data: true }], "module page", 1],
    ["refused", [{ data: false }], "You do not have permission to access the Pos module.", 1],
    ["a non-boolean answer is a refusal", [{ data: "true" }], /do not have permission/, 1],
    ["a failure, then allowed on the retry", [{ error: { message: "down" } }, { data: true }], "module page", 2],
    ["two failures deny", [{ error: { message: "down" } }, { error: { message: "down" } }], "Failed to verify access permissions.", 2],
  ])("%s", async (_name, answers, text, calls) => {
    const queue = [...answers];
    backend.handlers.rpc.user_has_module = () => queue.shift() ?? { data: false };
    renderAt("/staff/modules/pos", staffState({}));
    expect(screen.getByText("Verifying module access...")).toBeInTheDocument();
    await flush();
    expect(screen.getByText(text)).toBeInTheDocument();
    const checks = backend.calls.filter((c) => c.rpc === "user_has_module");
    expect(checks).toHaveLength(calls);
    expect(checks[0].args).toEqual({ p_business_id: "b1", p_modules: ["pos"] });
    if (text === "module page") {
      expect(moduleState.currentModuleId).toBe("pos");
      expect(moduleState.accessLevel).toBe("read");
    } else {
      expect(screen.getByRole("heading", { name: "Access Denied" })).toBeInTheDocument();
      expect(screen.getByRole("link", { name: "Return to Dashboard" })).toHaveAttribute("href", "/staff/dashboard");
      expect(moduleState.currentModuleId).toBeNull();
    }
  });

  it("without a staff session it goes to the staff sign-in; while the session loads it waits", async () => {
    renderAt("/staff/modules/pos", staffState(null, { loading: true }));
    expect(screen.getByText("Verifying module access...")).toBeInTheDocument();
    cleanup();
    renderAt("/staff/modules/pos", staffState(null));
    await flush();
    expect(where).toBe("/staff/login");
    expect(backend.calls.filter((c) => c.rpc === "user_has_module")).toHaveLength(0);
  });

  it("an accountant is checked against the current client", async () => {
    backend.handlers.rpc.user_has_module = () => ({ data: true });
    renderAt("/staff/modules/reports", staffState({ role: "ca", business_id: "client-2" }));
    await flush();
    expect(backend.calls.find((c) => c.rpc === "user_has_module")?.args).toEqual({ p_business_id: "client-2", p_modules: ["reports"] });
  });
});

describe("ModuleProvider", () => {
  it("loads the staff member's modules as entries with names, icons and descriptions", async () => {
    backend.handlers.rpc.get_staff_modules = () => ({
      data: [{ module_key: "credit-notes", access_granted: true }, { module_key: "pos" }, { nothing: 1 }],
    });
    renderAt("/staff/modules/x", staffState({ id: "s9", business_id: "b9" }));
    await flush();
    expect(backend.calls.find((c) => c.rpc === "get_staff_modules")?.args).toEqual({ p_business_id: "b9", p_staff_id: "s9" });
    expect(moduleState.assignedModules).toEqual([
      { id: "credit-notes", module_name: "Credit notes", module_description: "credit-notes module", module_icon: "Box", access_granted: true },
      { id: "pos", module_name: "Pos", module_description: "Point of Sale processing", module_icon: "ShoppingCart", access_granted: true },
    ]);
  });

  it("a failed load keeps the message and shows it", async () => {
    backend.handlers.rpc.get_staff_modules = () => ({ error: { message: "permission denied" } });
    renderAt("/staff/modules/x", staffState({}));
    await flush();
    expect(moduleState.error).toBe("permission denied");
    expect(moduleState.assignedModules).toEqual([]);
    expect(getToasts()[0]).toMatchObject({ title: "Error fetching modules", description: "permission denied", variant: "destructive" });
  });
});
