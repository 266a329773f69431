vi.mock("../../data/client", async () => ({ supabase: (await import("../../auth/testBackend")).fake.client }));

import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { StaffAuthContext, type StaffAuthState } from "../../auth";
import { fake, makeSession } from "../../auth/testBackend";
import StaffSetupPage from "./StaffSetupPage";
import StaffPasswordChangePage from "./StaffPasswordChangePage";

function renderAt(path: string, staff: Partial<StaffAuthState> = {}) {
  render(
    <StaffAuthContext.Provider value={staff as StaffAuthState}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/staff/setup" element={<StaffSetupPage />} />
          <Route path="/staff/password-change" element={<StaffPasswordChangePage />} />
          <Route path="/staff/login" element={<h1>staff login</h1>} />
          <Route path="/staff/dashboard" element={<h1>staff dashboard</h1>} />
        </Routes>
      </MemoryRouter>
    </StaffAuthContext.Provider>,
  );
}
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

beforeEach(() => fake.reset());

describe("staff activation", () => {
  it("refuses a link without its token or address", () => {
    renderAt("/staff/setup?token=t1");
    expect(screen.getByRole("alert")).toHaveTextContent("This setup link is invalid or incomplete. Ask your administrator to resend it.");
  });

  it("sets the password in the activation context and goes to sign-in", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    fake.answers.fn["update-user-password"] = () => ({ data: { success: true } });
    renderAt("/staff/setup?token=t1&email=sam%40shop.io");
    type("New password", "Tidy#Lamp42");
    type("Confirm password", "Tidy#Lamp42");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Set password" })));
    expect(fake.client.functions.invoke).toHaveBeenCalledWith("update-user-password", expect.objectContaining({
      body: { email: "sam@shop.io", new_password: "Tidy#Lamp42", reset_token: "t1", context: "staff_setup" },
    }));
    expect(screen.getByText("Password set! Taking you to sign in…")).toBeInTheDocument();
    await act(async () => void vi.advanceTimersByTime(2200));
    expect(screen.getByRole("heading", { name: "staff login" })).toBeInTheDocument();
    vi.useRealTimers();
  });
});

describe("first-login password change", () => {
  it("changes the password, records it, signs in again and goes to the dashboard", async () => {
    fake.state.session = makeSession("auth-s1");
    const markPasswordChanged = vi.fn();
    renderAt("/staff/password-change", { staff_name: "Sam", staff_id: "s1", markPasswordChanged });
    expect(screen.getByText(/Welcome, Sam! For security reasons/)).toBeInTheDocument();
    type("New password", "Tidy#Lamp42");
    type("Confirm new password", "Tidy#Lamp42");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Change password" })));
    expect(fake.auth.updateUser).toHaveBeenCalledWith({ password: "Tidy#Lamp42" });
    expect(fake.client.from).toHaveBeenCalledWith("staff_accounts");
    expect(fake.auth.signInWithPassword).toHaveBeenCalledWith({ email: "auth-s1@example.test", password: "Tidy#Lamp42" });
    expect(markPasswordChanged).toHaveBeenCalled();
    expect(screen.getByRole("heading", { name: "staff dashboard" })).toBeInTheDocument();
  });

  it("shows the failure and stays", async () => {
    fake.auth.updateUser.mockResolvedValueOnce({ data: null, error: new Error("New password should be different from the old password.") });
    const markPasswordChanged = vi.fn();
    renderAt("/staff/password-change", { staff_name: "Sam", staff_id: "s1", markPasswordChanged });
    type("New password", "Tidy#Lamp42");
    type("Confirm new password", "Tidy#Lamp42");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Change password" })));
    expect(screen.getByRole("alert")).toHaveTextContent("New password should be different from the old password.");
    expect(markPasswordChanged).not.toHaveBeenCalled();
  });
});
