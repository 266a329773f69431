vi.mock("../data/client", async () => ({
  supabase: (await import("./testBackend")).fake.client,
  sessionStorageKey: () => "klv-session-test",
}));

import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { StaffAuthProvider, useStaffAuth, type StaffAuthState } from "./StaffAuthProvider";
import { fake, makeSession } from "./testBackend";

let staff: StaffAuthState;
function Probe() {
  staff = useStaffAuth();
  return null;
}

async function mount() {
  render(
    <QueryClientProvider client={new QueryClient()}>
      <StaffAuthProvider>
        <Probe />
      </StaffAuthProvider>
    </QueryClientProvider>,
  );
  await waitFor(() => expect(staff.loading).toBe(false));
}

const ROW = { id: "s1", business_id: "b1", store_id: "st1", staff_code: "STAFF-0001", staff_name: "Sam", role: "cashier", password_changed: false };
const tokens = { data: { session: { access_token: "at", refresh_token: "rt" } } };
const failure = (status: number, body: unknown) => ({
  error: { message: "Edge Function returned a non-2xx status code", context: new Response(JSON.stringify(body), { status }) },
});

beforeEach(() => {
  fake.reset();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("staff sign-in", () => {
  it("installs the returned session and loads the member and business", async () => {
    await mount();
    fake.answers.fn["staff-login"] = () => tokens;
    fake.answers.rpc.get_my_staff_account = () => ({ data: [ROW] });
    fake.answers.rpc.get_business_info_for_staff = () => ({ data: [{ name: "Corner Shop" }] });
    let result: unknown;
    await act(async () => void (result = await staff.login("  STAFF-0001 ", "pw")));
    expect(result).toEqual({ success: true });
    expect(fake.client.functions.invoke).toHaveBeenCalledWith("staff-login", expect.objectContaining({ body: { staff_code: "STAFF-0001", password: "pw" } }));
    expect(fake.auth.setSession).toHaveBeenCalledWith({ access_token: "at", refresh_token: "rt" });
    expect(fake.client.rpc).toHaveBeenCalledWith("update_staff_last_login", { p_staff_id: "s1" });
    expect(staff).toMatchObject({ staff_id: "s1", business_name: "Corner Shop", store_id: "st1", isCA: false });
    expect(JSON.parse(localStorage.getItem("active_store_id")!)).toEqual({ id: "st1", biz: "b1" });
  });

  it.each([
    ["the function's own refusal", () => failure(401, { error: "Account is inactive" }), "Account is inactive"],
    ["a refusal without a reason", () => failure(500, {}), "Invalid staff code or password"],
    ["an answer without tokens", () => ({ data: { error: "Too many attempts" } }), "Too many attempts"],
  ])("shows %s", async (_name, answer, message) => {
    await mount();
    fake.answers.fn["staff-login"] = answer;
    expect(await staff.login("STAFF-0001", "pw")).toEqual({ success: false, error: message });
    expect(fake.auth.setSession).not.toHaveBeenCalled();
  });

  it("fails when the session cannot be installed, and signs out an account that is not staff", async () => {
    await mount();
    fake.answers.fn["staff-login"] = () => tokens;
    fake.auth.setSession.mockResolvedValueOnce({ data: { session: null }, error: new Error("bad") });
    expect(await staff.login("x", "pw")).toEqual({ success: false, error: "Login failed. Please try again." });
    fake.answers.rpc.get_my_staff_account = () => ({ data: [] });
    expect(await staff.login("x", "pw")).toEqual({ success: false, error: "Staff account not found" });
    expect(fake.auth.signOut).toHaveBeenCalled();
  });
});

describe("staff restore", () => {
  it("restores the member of a stored session; offline, only the same session's last member", async () => {
    fake.state.session = makeSession("auth-s1");
    fake.answers.rpc.get_my_staff_account = () => ({ data: ROW });
    await mount();
    expect(staff.staff_id).toBe("s1");
    cleanup();

    fake.answers.rpc.get_my_staff_account = () => ({ error: { message: "Failed to fetch", status: 0 } });
    await mount();
    expect(staff.staff_id).toBe("s1");
    cleanup();

    fake.state.session = makeSession("someone-else");
    await mount();
    expect(staff.staffUser).toBeNull();
  });
});

describe("staff logout", () => {
  async function signedIn() {
    fake.state.session = makeSession("auth-s1");
    fake.answers.rpc.get_my_staff_account = () => ({ data: ROW });
    await mount();
    expect(staff.staff_id).toBe("s1");
  }

  it("warns about an open register, then on 'Log out anyway' cleans up but keeps the unsent work", async () => {
    await signedIn();
    fake.answers.table.pos_sessions = () => ({ data: [{ id: "p1", store_id: "st1" }] });
    fake.answers.table.stores = () => ({ data: { name: "Main Street" } });
    localStorage.setItem("offline_mutation_queue", JSON.stringify([{ op: 1 }, { op: 2 }]));
    localStorage.setItem("pos_scan_history", "[]");
    localStorage.setItem("printer_prefs_main", "{}");
    localStorage.setItem("klv-session-test", "{}");
    sessionStorage.setItem("ca_active_business", "{}");
    fake.auth.signOut.mockResolvedValueOnce({ error: { status: 0, message: "Failed to fetch" } });

    await act(() => staff.requestLogout());
    expect(screen.getByText("Before you log out")).toBeInTheDocument();
    expect(screen.getByText("You have an open register session at Main Street. Close the register before logging out to record your closing balance.")).toBeInTheDocument();
    expect(screen.getByText(/^2 unsynchronised changes are waiting to sync\./)).toBeInTheDocument();
    expect(screen.getByText("Action required — please resolve these issues first.")).toBeInTheDocument();

    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Log out anyway" })));
    await waitFor(() => expect(staff.isLoggingOut).toBe(false));
    expect(staff.staffUser).toBeNull();
    expect(fake.auth.signOut).toHaveBeenCalledWith({ scope: "global" });
    expect(localStorage.getItem("klv-session-test")).toBeNull();
    expect(localStorage.getItem("pos_scan_history")).toBeNull();
    expect(localStorage.getItem("printer_prefs_main")).toBeNull();
    expect(sessionStorage.getItem("ca_active_business")).toBeNull();
    expect(localStorage.getItem("offline_mutation_queue")).not.toBeNull();
    expect(fake.client.from).toHaveBeenCalledWith("attendance_logs");
    expect(fake.client.removeAllChannels).toHaveBeenCalled();
  });

  it("ignores a register the member just closed and logs out at once without warnings", async () => {
    await signedIn();
    fake.answers.table.pos_sessions = () => ({ data: [{ id: "p1", store_id: "st1" }] });
    sessionStorage.setItem("pos_just_closed_sessions", JSON.stringify(["p1"]));
    await act(() => staff.requestLogout());
    expect(screen.queryByText("Before you log out")).toBeNull();
    expect(staff.staffUser).toBeNull();
  });
});
