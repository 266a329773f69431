vi.mock("../data/client", async () => ({ supabase: (await import("./testBackend")).backend.client }));
vi.mock("../data/signals", async (importOriginal) => {
  const real = await importOriginal<typeof import("../data/signals")>();
  return { ...real, subscribeSignal: vi.fn(() => () => undefined) };
});

import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StaffAuthContext, type ClientBusiness, type StaffAuthState } from "../auth";
import { subscribeSignal, type SignalListener } from "../data/signals";
import { dismissToast, getToasts } from "../ui/toast";
import { planClientRefresh, useClientAccess } from "./clientAccess";
import { backend } from "./testBackend";
import { staffState } from "./testStaff";

const client = (id: string, name = id.toUpperCase()): ClientBusiness => ({ id, name, modules: null });

describe("planClientRefresh", () => {
  const [a, c] = [client("a"), client("c")];
  it.each([
    ["the current client removed: the first remaining one", "b", [a, c], new Set(["b"]), { kind: "revoked", switchTo: a }],
    ["removed in an all-mappings change", "b", [c], null, { kind: "revoked", switchTo: c }],
    ["the last client removed", "b", [], new Set(["b"]), { kind: "revoked", switchTo: null }],
    ["another client added", "a", [a, c], new Set(["c"]), { kind: "updated" }],
    ["a client removed that was not current", "a", [a], new Set(["b"]), { kind: "none" }],
    ["the current client missing but not named by the change", "b", [a], new Set(["c"]), { kind: "none" }],
  ] as const)("%s", (_name, current, list, changed, expected) => {
    expect(planClientRefresh(current, [...list], changed as Set<string> | null)).toEqual(expected);
  });
});

describe("live revocation", () => {
  let listener: SignalListener | undefined;
  let topic: string | undefined;
  let shown: ClientBusiness[] = [];
  function Probe() {
    shown = useClientAccess({ reload }).clients;
    return null;
  }
  const reload = vi.fn();
  const signal = (ids: string[] | null) =>
    act(async () => {
      await listener!({ tables: { ca_client_mappings: ids ?? true } });
      await new Promise((r) => setTimeout(r, 0));
    });

  function mount(staff: StaffAuthState) {
    render(
      <StaffAuthContext.Provider value={staff}>
        <Probe />
      </StaffAuthContext.Provider>,
    );
  }

  beforeEach(() => {
    backend.reset();
    reload.mockReset();
    dismissToast();
    vi.mocked(subscribeSignal).mockImplementation((t: string, l: SignalListener) => {
      topic = t;
      listener = l;
      return () => undefined;
    });
  });
  afterEach(cleanup);

  it("moves the accountant to the first remaining client, with the revocation toast", async () => {
    const switchClient = vi.fn(async () => undefined);
    const clients = [client("home", "Home Books"), client("c1", "Client One"), client("c2", "Client Two")];
    mount(staffState({ id: "ca1", role: "ca", business_id: "c1" }, { clientBusinesses: clients, switchClient }));
    expect(topic).toBe("user:ca1");
    backend.handlers.rpc.get_ca_client_businesses = () => ({
      data: [
        { business_id: "c2", business_name: "Client Two" },
        { business_id: "home", business_name: "Home Books" },
      ],
    });
    await signal(["c1"]);
    expect(backend.calls.find((c) => c.rpc === "get_ca_client_businesses")?.args).toEqual({ p_ca_staff_id: "ca1" });
    expect(switchClient).toHaveBeenCalledWith("home", "Home Books");
    expect(getToasts()[0]).toMatchObject({
      title: "Client access revoked",
      description: "Your access to this client was removed. Switched to Home Books.",
      variant: "destructive",
    });
    expect(shown.map((c) => c.id)).toEqual(["home", "c2"]);
    expect(reload).not.toHaveBeenCalled();
  });

  it("a change that keeps the current client refreshes the list; other tables are ignored", async () => {
    const switchClient = vi.fn(async () => undefined);
    mount(staffState({ id: "ca1", role: "ca", business_id: "c1" }, { clientBusinesses: [client("c1")], switchClient }));
    await act(async () => {
      await listener!({ tables: { invoices: ["x"] } });
    });
    expect(backend.calls).toHaveLength(0);
    backend.handlers.rpc.get_ca_client_businesses = () => ({ data: [{ business_id: "c1" }, { business_id: "c3", business_name: "Three" }] });
    await signal(["c3"]);
    expect(switchClient).not.toHaveBeenCalled();
    expect(getToasts()[0]).toMatchObject({ title: "Client list updated", description: "Your linked client list has been refreshed." });
    expect(shown.map((c) => c.name)).toEqual(["c1", "Three"]);
  });

  it("a client the session does not know yet is applied through a restart of the portal", async () => {
    const switchClient = vi.fn(async () => undefined);
    mount(staffState({ id: "ca1", role: "ca", business_id: "c1" }, { clientBusinesses: [client("c1")], switchClient }));
    backend.handlers.rpc.get_ca_client_businesses = () => ({ data: [{ business_id: "c9", business_name: "New Client" }] });
    await signal(null);
    expect(switchClient).not.toHaveBeenCalled();
    expect(JSON.parse(sessionStorage.getItem("ca_active_business")!)).toEqual({ id: "c9", name: "New Client" });
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("other staff members do not listen", () => {
    topic = undefined;
    mount(staffState({ id: "s1", role: "cashier" }));
    expect(topic).toBeUndefined();
  });
});
