vi.mock("../../data/client", async () => ({ supabase: (await import("../../auth/testBackend")).fake.client }));

import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { AuthStateContext, type AuthState } from "../../auth";
import { fake } from "../../auth/testBackend";
import AuthPage from "../AuthPage";
import VerifyEmailPage, { resetPageResends } from "./VerifyEmailPage";
import { markAddressVerified } from "./services";

let where = "";
function Where() {
  const l = useLocation();
  where = l.pathname + l.search;
  return null;
}

function renderWith(path: string, auth: Partial<AuthState>) {
  render(
    <AuthStateContext.Provider value={auth as AuthState}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/auth" element={<AuthPage />} />
          <Route path="/verify-email" element={<VerifyEmailPage />} />
          <Route path="*" element={<p>elsewhere</p>} />
        </Routes>
        <Where />
      </MemoryRouter>
    </AuthStateContext.Provider>,
  );
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(new RegExp(`^${label}`)), { target: { value } });

beforeEach(() => {
  fake.reset();
  resetPageResends();
});

describe("sign-in page", () => {
  it.each([
    ["bad address", "nope", "x", "Please enter a valid email address."],
    ["empty password", "a@b.io", "", "Please enter your password."],
  ])("checks the form: %s", async (_n, email, password, message) => {
    const signIn = vi.fn();
    renderWith("/auth", { signIn });
    type("Email", email);
    type("Password", password);
    fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(signIn).not.toHaveBeenCalled();
  });

  it("offers the code entry after wrong credentials, and goes there for an unconfirmed address", async () => {
    const signIn = vi.fn()
      .mockResolvedValueOnce({ success: false, type: "invalid_credentials", error: "invalid_login_credentials" })
      .mockResolvedValueOnce({ success: false, type: "email_not_confirmed", error: "Email not confirmed" });
    renderWith("/auth", { signIn });
    type("Email", " a@b.io ");
    type("Password", "pw");
    fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Incorrect email or password. Please try again.");
    expect(screen.getByRole("link", { name: "Verify your email instead" })).toHaveAttribute("href", "/verify-email?email=a%40b.io");
    fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
    await waitFor(() => expect(where).toBe("/verify-email?email=a%40b.io"));
    expect(signIn).toHaveBeenCalledWith("a@b.io", "pw", undefined);
  });
});

describe("sign-up tab", () => {
  it("checks the form, creates the account, signs it out and mails a code", async () => {
    const signUp = vi.fn().mockResolvedValue({ success: true });
    const signOut = vi.fn().mockResolvedValue(undefined);
    fake.answers.fn["send-signup-otp"] = () => ({ data: { success: true } });
    renderWith("/auth?tab=signup", { signUp, signOut });
    type("Email", "maria@example.com");
    expect(JSON.parse(sessionStorage.getItem("signupFormData")!)).toEqual({ email: "maria@example.com" });
    type("Password", "abcdefgh");
    type("Confirm password", "abcdefgx");
    fireEvent.click(screen.getByRole("button", { name: "Create Account" }));
    expect(await screen.findByText("Password is too weak")).toBeInTheDocument();
    expect(screen.getByText("Passwords do not match")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Please fix the errors below before submitting.");

    type("Password", "Maria#2026x");
    type("Confirm password", "Maria#2026x");
    fireEvent.click(screen.getByRole("button", { name: "Create Account" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Password needs: not a common or guessable password.");

    type("Password", "Tidy#Lamp42");
    type("Confirm password", "Tidy#Lamp42");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Create Account" })));
    expect(signUp).toHaveBeenCalledWith("maria@example.com", "Tidy#Lamp42", undefined);
    expect(where).toBe("/signup/verify?email=maria%40example.com");
    expect(signOut).toHaveBeenCalled();
    expect(fake.client.functions.invoke).toHaveBeenCalledWith("send-signup-otp", expect.objectContaining({ body: { email: "maria@example.com" } }));
    expect(sessionStorage.getItem("signupFormData")).toBeNull();
  });

  it("names an address that is already registered", async () => {
    const signUp = vi.fn().mockResolvedValue({ success: false, error: "User already registered" });
    renderWith("/auth?tab=signup", { signUp });
    type("Email", "maria@example.com");
    type("Password", "Tidy#Lamp42");
    type("Confirm password", "Tidy#Lamp42");
    fireEvent.click(screen.getByRole("button", { name: "Create Account" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("This email is already registered. Please log in or use a different email.");
  });
});

describe("code entry after a refused sign-in", () => {
  const enter = (code: string) => {
    fireEvent.paste(screen.getAllByRole("textbox")[0], { clipboardData: { getData: () => code } });
    fireEvent.click(screen.getByRole("button", { name: "Verify" }));
  };

  it("counts wrong codes, locks at the fifth, and stays locked on a reload", async () => {
    fake.answers.fn["verify-signup-otp"] = () => ({ data: { valid: false } });
    renderWith("/verify-email?email=a%40b.io", { user: null });
    enter("111111");
    expect(await screen.findByText("Invalid code. 4 attempts remaining.")).toBeInTheDocument();
    for (let i = 0; i < 4; i++) {
      await waitFor(() => expect(screen.getByRole("button", { name: "Verify" })).toBeInTheDocument());
      enter("111111");
      await waitFor(() => expect(fake.client.functions.invoke).toHaveBeenCalledTimes(i + 2));
    }
    expect(await screen.findByText(/^Too many attempts\. Account locked until/)).toBeInTheDocument();
    expect(screen.getByText("Too many failed attempts. Please try again later.")).toBeInTheDocument();

    cleanup();
    renderWith("/verify-email?email=a%40b.io", { user: null });
    expect(screen.getByText(/^Too many attempts\. Account locked until/)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Verify" })).toBeNull();
  });
});

describe("marking an address verified", () => {
  it("retries the confirmation three times, 2 s then 4 s apart", async () => {
    fake.answers.table.user_profiles = () => ({ data: [{ id: "p1" }] });
    const answers = [{ data: { error: "busy" } }, { error: { message: "Edge Function returned a non-2xx status code" } }, { data: {} }];
    fake.answers.fn["confirm-user-email"] = () => answers.shift()!;
    const waits: number[] = [];
    const result = await markAddressVerified("a@b.io", null, async (ms) => void waits.push(ms));
    expect(result).toEqual({ ok: true, error: null });
    expect(waits).toEqual([2000, 4000]);
    expect(fake.client.functions.invoke).toHaveBeenLastCalledWith("confirm-user-email", expect.objectContaining({ body: JSON.stringify({ email: "a@b.io", userId: "p1" }) }));
  });
});
