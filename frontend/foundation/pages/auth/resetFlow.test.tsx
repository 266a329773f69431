vi.mock("../../data/client", async () => ({ supabase: (await import("../../auth/testBackend")).fake.client }));

import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { fake } from "../../auth/testBackend";
import ResetPasswordPage from "./ResetPasswordPage";
import { sendResetCode } from "./resetFlow";

const NOW = Date.UTC(2026, 0, 1, 12, 0, 0);

function renderReset() {
  render(
    <MemoryRouter initialEntries={["/auth/reset-password"]}>
      <Routes>
        <Route path="/auth/reset-password" element={<ResetPasswordPage />} />
        <Route path="/auth/forgot-password" element={<h1>forgot</h1>} />
        <Route path="/auth" element={<h1>sign in</h1>} />
      </Routes>
    </MemoryRouter>,
  );
}

function fill(password: string, confirm = password) {
  fireEvent.change(screen.getByLabelText("New password"), { target: { value: password } });
  fireEvent.change(screen.getByLabelText("Confirm new password"), { target: { value: confirm } });
  fireEvent.click(screen.getByRole("button", { name: "Reset password" }));
}

beforeEach(() => {
  fake.reset();
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
  vi.setSystemTime(NOW);
  sessionStorage.setItem("reset_email", "maria@example.com");
  sessionStorage.setItem("reset_token", "proof");
});
afterEach(() => vi.useRealTimers());

describe("new password after a reset code", () => {
  it("is refused 6 minutes after the code was verified, and goes back to the start", async () => {
    sessionStorage.setItem("reset_verified_at", String(NOW - 6 * 60_000));
    renderReset();
    expect(screen.getByRole("alert")).toHaveTextContent("OTP verification expired. Please request a new OTP.");
    await act(async () => void vi.advanceTimersByTime(3000));
    expect(screen.getByRole("heading", { name: "forgot" })).toBeInTheDocument();
    expect(fake.client.functions.invoke).not.toHaveBeenCalled();
  });

  it("checks the rules and the match, then saves and drops the proof", async () => {
    sessionStorage.setItem("reset_verified_at", String(NOW - 60_000));
    fake.answers.fn["update-user-password"] = () => ({ data: { success: true } });
    renderReset();
    fill("Maria#2026x");
    expect(screen.getByRole("alert")).toHaveTextContent("Password needs: not a common or guessable password.");
    fill("Tidy#Lamp42", "Tidy#Lamp43");
    expect(screen.getByRole("alert")).toHaveTextContent("Passwords do not match.");
    await act(async () => void fill("Tidy#Lamp42"));
    expect(fake.client.functions.invoke).toHaveBeenCalledWith("update-user-password", expect.objectContaining({
      body: { email: "maria@example.com", reset_token: "proof", new_password: "Tidy#Lamp42", context: "password_reset" },
    }));
    expect(sessionStorage.getItem("reset_token")).toBeNull();
    await act(async () => void vi.advanceTimersByTime(2000));
    expect(screen.getByRole("heading", { name: "sign in" })).toBeInTheDocument();
  });

  it("shows the server's reason instead of the client's generic failure", async () => {
    sessionStorage.setItem("reset_verified_at", String(NOW - 60_000));
    fake.answers.fn["update-user-password"] = () => ({
      error: { message: "Edge Function returned a non-2xx status code", context: new Response(JSON.stringify({ error: "Reset token already used" }), { status: 400 }) },
    });
    renderReset();
    await act(async () => void fill("Tidy#Lamp42"));
    expect(screen.getByRole("alert")).toHaveTextContent("Reset token already used");
  });
});

describe("reset code mail", () => {
  beforeEach(() => vi.useRealTimers());

  it.each([
    ["a rate-limit refusal stops before mailing", { data: { valid: false, error: "Too many requests, try later" } }, null, "Too many requests, try later", false],
    ["a failed mail shows the fallback", { data: { valid: true } }, { error: { message: "Edge Function returned a non-2xx status code" } }, "Email service is temporarily unavailable. Please try again later.", true],
    ["a sent mail", { data: { valid: true } }, { data: { success: true } }, null, true],
  ])("%s", async (_name, check, mail, problem, mailed) => {
    fake.answers.rpc.check_email_for_reset = () => check;
    if (mail) fake.answers.fn["send-otp-email"] = () => mail;
    expect(await sendResetCode("maria@example.com")).toBe(problem);
    expect(fake.client.functions.invoke.mock.calls.some((c) => c[0] === "send-otp-email")).toBe(mailed);
    if (mailed)
      expect(fake.client.functions.invoke).toHaveBeenCalledWith("send-otp-email", expect.objectContaining({ body: { email: "maria@example.com", user_name: "maria" } }));
  });
});
