vi.mock("../data/client", async () => ({ supabase: (await import("./testBackend")).backend.client }));

import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthStateContext, StaffAuthContext, type AuthState } from "../auth";
import { dismissToast, getToasts } from "../ui/toast";
import { ActiveStoreProvider, useEffectiveStoreId } from "./ActiveStoreProvider";
import { StoreSelector } from "./StoreSelector";
import { ACTIVE_STORE_CODE_KEY, ACTIVE_STORE_KEY, MULTI_STORE_KEY, prefixWithStoreCode } from "./stores";
import { backend } from "./testBackend";
import { staffState } from "./testStaff";

const BIZ = "b1";
const DT = { id: "00000000-0000-4000-8000-000000000001", name: "Downtown", code: "DT" };
const WH = { id: "00000000-0000-4000-8000-000000000002", name: "West Hub", code: null };

let effective: string | null = null;
function Effective() {
  effective = useEffectiveStoreId();
  return null;
}

function mount(stores: unknown[]) {
  backend.handlers.table.stores = () => ({ data: stores });
  const auth = { business: { id: BIZ, name: "Corner Shop", setup_completed: true }, profile: { id: "u1", business_id: BIZ, role: "owner", full_name: null } } as unknown as AuthState;
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <ActiveStoreProvider>
        <AuthStateContext.Provider value={auth}>
          <StaffAuthContext.Provider value={staffState(null)}>
            <StoreSelector />
            <Effective />
          </StaffAuthContext.Provider>
        </AuthStateContext.Provider>
      </ActiveStoreProvider>
    </QueryClientProvider>,
  );
}

const stored = () => JSON.parse(localStorage.getItem(ACTIVE_STORE_KEY) ?? "null");

beforeEach(() => {
  backend.reset();
  localStorage.clear();
  dismissToast();
});
afterEach(cleanup);

describe("header store selector", () => {
  it("a stored all-stores choice shows All Stores and no store code", async () => {
    localStorage.setItem(ACTIVE_STORE_KEY, JSON.stringify({ id: "__all__", biz: BIZ }));
    localStorage.setItem(ACTIVE_STORE_CODE_KEY, "OLD");
    mount([DT, WH]);
    const select = await screen.findByRole("combobox", { name: "Store" });
    expect(select).toHaveDisplayValue("All Stores");
    expect(localStorage.getItem(MULTI_STORE_KEY)).toBe("true");
    expect(localStorage.getItem(ACTIVE_STORE_CODE_KEY)).toBeNull();
    expect(effective).toBeNull();
    expect(prefixWithStoreCode(1001)).toBe("1001");
  });

  it("a stored store that is gone (or another business's) gives way to the first store, saved with its code", async () => {
    localStorage.setItem(ACTIVE_STORE_KEY, JSON.stringify({ id: WH.id, biz: "other-business" }));
    mount([DT, WH]);
    await waitFor(() => expect(stored()).toEqual({ id: DT.id, biz: BIZ }));
    expect(localStorage.getItem(ACTIVE_STORE_CODE_KEY)).toBe("DT");
    expect(prefixWithStoreCode(1001)).toBe("DT-1001");
    expect(effective).toBe(DT.id);

    fireEvent.change(screen.getByRole("combobox", { name: "Store" }), { target: { value: WH.id } });
    expect(stored()).toEqual({ id: WH.id, biz: BIZ });
    expect(localStorage.getItem(ACTIVE_STORE_CODE_KEY)).toBe("WH");
    await waitFor(() => expect(effective).toBe(WH.id));
  });

  it("one store: no selector, and a stale multi-store flag is cleared", async () => {
    localStorage.setItem(MULTI_STORE_KEY, "true");
    mount([DT]);
    await waitFor(() => expect(stored()).toEqual({ id: DT.id, biz: BIZ }));
    expect(screen.queryByRole("combobox", { name: "Store" })).toBeNull();
    expect(localStorage.getItem(MULTI_STORE_KEY)).toBeNull();
    expect(prefixWithStoreCode(7)).toBe("7");
  });

  it.each([
    ["warehouse", null, { is_sellable: false, store_type: "warehouse" }, "Warehouse added."],
    ["retail", null, { is_sellable: true, store_type: "retail" }, "Store added."],
    ["retail", { message: "denied" }, null, "Failed to create store."],
  ])("Add Store Location: a %s store (failure %j)", async (type, failure, row, message) => {
    mount([DT]);
    fireEvent.click(await screen.findByRole("button", { name: /Add Store/ }));
    expect(await screen.findByRole("alertdialog", { name: "Add Store Location" })).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText("e.g. Downtown Branch"), { target: { value: "North Yard" } });
    fireEvent.change(screen.getByRole("combobox"), { target: { value: type } });
    backend.handlers.table.stores = (call) =>
      call.ops.some(([m]) => m === "insert") ? (failure ? { error: failure } : { data: { id: "x" } }) : { data: [DT] };
    fireEvent.click(screen.getByRole("button", { name: "Create Store" }));
    await waitFor(() => expect(getToasts()[0]?.title).toBe(message));
    const insert = backend.calls.find((c) => c.ops.some(([m]) => m === "insert"));
    if (row) expect(backend.op(insert, "insert")?.[0][0]).toEqual({ name: "North Yard", code: "NY", ...row, business_id: BIZ, is_active: true });
  });
});
