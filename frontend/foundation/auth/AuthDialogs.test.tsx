vi.mock("../data/client", async () => ({ supabase: (await import("./testBackend")).fake.client }));

import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AuthStateContext, type AuthState } from "./AuthStateProvider";
import { MfaEnrollmentPanel, TwoFactorDialog } from "./AuthDialogs";
import { fake } from "./testBackend";
import { dismissToast, getToasts } from "../ui/toast";

function renderWith(ui: JSX.Element, auth: Partial<AuthState>) {
  render(<AuthStateContext.Provider value={auth as AuthState}>{ui}</AuthStateContext.Provider>);
}
const paste = (code: string) => fireEvent.paste(screen.getAllByRole("textbox")[0], { clipboardData: { getData: () => code } });

beforeEach(() => fake.reset());
afterEach(() => act(() => dismissToast()));

describe("sign-in code dialog", () => {
  it("offers trust for the policy's days, passes the choice on, and clears a wrong code", async () => {
    fake.answers.fn["mfa-trusted-device"] = () => ({ data: { enabled: true, days: 14 } });
    const completeMfa = vi.fn().mockResolvedValueOnce({ success: false }).mockResolvedValueOnce({ success: true });
    renderWith(<TwoFactorDialog />, { mfaPending: true, stepUp: null, completeMfa, logout: vi.fn() });
    expect(screen.getByText("Two-Factor Authentication")).toBeInTheDocument();
    fireEvent.click(await screen.findByLabelText(/Trust this device for 14 days/));
    paste("123456");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Verify & Continue" })));
    expect(completeMfa).toHaveBeenCalledWith("123456", true);
    expect(getToasts()[0]).toMatchObject({ title: "Invalid code", description: "Please check your authenticator and try again." });
    expect(screen.getAllByRole("textbox").map((b) => (b as HTMLInputElement).value).join("")).toBe("");
  });

  it("cannot be escaped; 'Sign out and cancel' signs out", async () => {
    fake.answers.fn["mfa-trusted-device"] = () => ({ error: { message: "down" } });
    const logout = vi.fn();
    renderWith(<TwoFactorDialog />, { mfaPending: true, stepUp: null, completeMfa: vi.fn(), logout });
    expect(await screen.findByLabelText(/Trust this device for 30 days/)).toBeInTheDocument();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(screen.getByText("Two-Factor Authentication")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Sign out and cancel" }));
    expect(logout).toHaveBeenCalled();
  });

  it("in step-up mode shows the reason and cancels on Escape", async () => {
    const cancelStepUp = vi.fn();
    renderWith(<TwoFactorDialog />, { mfaPending: false, stepUp: "This change needs a fresh code from your authenticator.", cancelStepUp });
    expect(screen.getByText("Confirm it’s you")).toBeInTheDocument();
    expect(screen.getByText("This change needs a fresh code from your authenticator.")).toBeInTheDocument();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    await waitFor(() => expect(cancelStepUp).toHaveBeenCalled());
  });
});

describe("enrolment panel", () => {
  it("replaces unverified factors, shows the QR code and the secret, and cancels the new factor", async () => {
    fake.auth.mfa.listFactors.mockResolvedValueOnce({ data: { all: [{ id: "old", factor_type: "totp", status: "unverified" }], totp: [] }, error: null });
    fake.auth.mfa.enroll.mockResolvedValueOnce({ data: { id: "new", totp: { qr_code: "data:image/svg+xml;utf-8,<svg/>", secret: "ABCDEF", uri: "otpauth://x" } }, error: null });
    renderWith(<MfaEnrollmentPanel />, { user: { id: "u1" } as AuthState["user"], refreshProfile: vi.fn() });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Setup 2FA" })));
    expect(fake.auth.mfa.unenroll).toHaveBeenCalledWith({ factorId: "old" });
    expect(fake.auth.mfa.enroll).toHaveBeenCalledWith(expect.objectContaining({ factorType: "totp", friendlyName: expect.stringMatching(/^Kelvora-\d+$/) }));
    expect(screen.getByRole("img")).toHaveAttribute("src", "data:image/svg+xml;utf-8,<svg/>");
    expect(screen.getByText("Secret: ABCDEF")).toBeInTheDocument();

    fake.auth.mfa.challengeAndVerify.mockResolvedValueOnce({ data: null, error: { message: "Invalid TOTP code" } });
    paste("000000");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Verify" })));
    expect(screen.getByRole("alert")).toHaveTextContent("Invalid code. Please try again.");

    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Cancel Setup" })));
    expect(fake.auth.mfa.unenroll).toHaveBeenLastCalledWith({ factorId: "new" });
    expect(screen.getByRole("button", { name: "Setup 2FA" })).toBeInTheDocument();
  });
});
