vi.mock("../data/client", async () => ({
  supabase: (await import("./testBackend")).fake.client,
  sessionStorageKey: () => "klv-session-test",
}));
vi.mock("../routes/preload", () => ({ preloadSignedInShell: vi.fn() }));

import { act, render, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { AuthStateProvider, PROFILE_RETRY_MS, useAuthState, type AuthState } from "./AuthStateProvider";
import { fake, makeSession } from "./testBackend";
import { STEP_UP_CANCELLED, STEP_UP_SUPERSEDED, trustKey } from "./mfa";
import type { Session } from "./types";

let auth: AuthState;
function Probe() {
  auth = useAuthState();
  return null;
}

function mount() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <AuthStateProvider>
        <Probe />
      </AuthStateProvider>
    </QueryClientProvider>,
  );
}

const OWNER = { id: "u1", business_id: "b1", full_name: "Olive", role: "owner", mfa_enabled: true };
const bootstrapOwner = () => ({ data: { authenticated: true, has_profile: true, is_active: true, profile: OWNER, business: { id: "b1", name: "Shop" } } });
const bootstrapCalls = () => fake.client.rpc.mock.calls.filter((c) => c[0] === "auth_bootstrap").length;
const aal = (currentLevel: string, nextLevel: string) => ({ data: { currentLevel, nextLevel }, error: null });

beforeEach(() => {
  fake.reset();
  fake.answers.rpc.auth_bootstrap = bootstrapOwner;
});

describe("session restore", () => {
  it("signs out a stored session the back end rejects", async () => {
    fake.state.session = makeSession();
    fake.auth.getUser.mockResolvedValueOnce({ data: { user: null }, error: { status: 401, message: "invalid JWT" } });
    mount();
    await waitFor(() => expect(auth.loginLoading).toBe(false));
    expect(auth.user).toBeNull();
    expect(fake.auth.signOut).toHaveBeenCalled();
  });

  it("keeps the stored session when the back end cannot be reached", async () => {
    fake.state.session = makeSession();
    fake.auth.getUser.mockResolvedValueOnce({ data: { user: null }, error: { status: 0, message: "Failed to fetch" } });
    mount();
    await waitFor(() => expect(auth.user?.id).toBe("u1"));
    expect(fake.auth.signOut).not.toHaveBeenCalled();
  });

  it("starts offline from the stored copy when the client cannot refresh it", async () => {
    const stored = makeSession("u7");
    localStorage.setItem("klv-session-test", JSON.stringify(stored));
    fake.auth.getSession.mockResolvedValueOnce({ data: { session: null }, error: { status: 0, name: "AuthRetryableFetchError", message: "Failed to fetch" } });
    fake.auth.getUser.mockResolvedValueOnce({ data: { user: null }, error: { status: 0, message: "Failed to fetch" } });
    mount();
    await waitFor(() => expect(auth.user?.id).toBe("u7"));
  });

  it("holds the session for a code when a second factor is due, and loads the profile only after it", async () => {
    fake.state.session = makeSession();
    fake.auth.mfa.getAuthenticatorAssuranceLevel.mockResolvedValue(aal("aal1", "aal2"));
    mount();
    await waitFor(() => expect(auth.mfaPending).toBe(true));
    expect(bootstrapCalls()).toBe(0);

    fake.auth.mfa.getAuthenticatorAssuranceLevel.mockResolvedValue(aal("aal2", "aal2"));
    await act(async () => void (await auth.completeMfa("123456", false)));
    expect(fake.auth.mfa.verify).toHaveBeenCalledWith({ factorId: "f1", challengeId: "c1", code: "123456" });
    await waitFor(() => expect(auth.profile?.id).toBe("u1"));
    expect(auth.mfaPending).toBe(false);
  });

  it("skips the code on a device the server still trusts", async () => {
    fake.state.session = makeSession();
    localStorage.setItem(trustKey("u1"), "tok");
    fake.auth.mfa.getAuthenticatorAssuranceLevel.mockResolvedValue(aal("aal1", "aal2"));
    fake.answers.fn["mfa-trusted-device"] = () => ({ data: { ok: true } });
    mount();
    await waitFor(() => expect(auth.profile?.id).toBe("u1"));
    expect(auth.mfaPending).toBe(false);
  });
});

describe("profile loader", () => {
  it("signs out on an authentication error", async () => {
    fake.state.session = makeSession();
    fake.answers.rpc.auth_bootstrap = () => ({ error: { code: "PGRST301", message: "JWT expired" } });
    mount();
    await waitFor(() => expect(fake.auth.signOut).toHaveBeenCalled());
    expect(auth.profile).toBeNull();
  });

  it("falls back to the tables when the bootstrap fails otherwise", async () => {
    fake.state.session = makeSession();
    fake.answers.rpc.auth_bootstrap = () => ({ error: { message: "function auth_bootstrap does not exist" } });
    fake.answers.table.user_profiles = () => ({ data: OWNER });
    fake.answers.table.businesses = () => ({ data: { id: "b1", name: "Shop" } });
    mount();
    await waitFor(() => expect(auth.business?.name).toBe("Shop"));
    expect(auth.profile?.id).toBe("u1");
    expect(fake.client.rpc).toHaveBeenCalledWith("seed_business_defaults", { p_business_id: "b1" });
  });

  it("keeps an owner loading while the back end is unreachable, and continues once it answers", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      fake.state.session = makeSession();
      const unreachable = () => ({ error: { message: "TypeError: Failed to fetch" } });
      fake.answers.rpc.auth_bootstrap = unreachable;
      fake.answers.table.user_profiles = unreachable;
      mount();
      await waitFor(() => expect(fake.client.from).toHaveBeenCalledWith("user_profiles"));
      await act(() => vi.advanceTimersByTimeAsync(1000));
      // Not "an owner without a business", which would offer the first-business set-up.
      expect(auth.backgroundLoading).toBe(true);
      expect(auth.business).toBeNull();

      fake.answers.rpc.auth_bootstrap = bootstrapOwner;
      await act(() => vi.advanceTimersByTimeAsync(PROFILE_RETRY_MS));
      await waitFor(() => expect(auth.business?.name).toBe("Shop"));
      expect(auth.backgroundLoading).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it("reports a staff account as no owner session", async () => {
    fake.state.session = makeSession();
    fake.answers.rpc.auth_bootstrap = () => ({ data: { authenticated: true, has_profile: true, is_staff: true, business: { id: "b1" } } });
    mount();
    await waitFor(() => expect(bootstrapCalls()).toBe(1));
    await waitFor(() => expect(auth.backgroundLoading).toBe(false));
    expect(auth.user).toBeNull();
    expect(auth.session).toBeNull();
  });

  it("requires enrolment from an owner without a second factor", async () => {
    fake.state.session = makeSession();
    mount();
    await waitFor(() => expect(auth.mfaEnrollmentRequired).toBe(true));
  });
});

describe("password sign-in", () => {
  beforeEach(async () => {
    mount();
    await waitFor(() => expect(auth.loginLoading).toBe(false));
  });

  it("sends an unconfirmed address to the code entry and asks for a fresh code", async () => {
    fake.auth.signInWithPassword.mockResolvedValueOnce({ data: { session: null }, error: { message: "Email not confirmed", code: "email_not_confirmed" } });
    const result = await auth.signIn("new@example.test", "pw");
    expect(result).toMatchObject({ success: false, type: "email_not_confirmed", error: "Email not confirmed" });
    expect(JSON.parse(sessionStorage.getItem("unverified_user")!)).toMatchObject({ email: "new@example.test" });
    expect(fake.client.functions.invoke).toHaveBeenCalledWith("send-signup-otp", expect.objectContaining({ body: { email: "new@example.test" } }));
  });

  it("refuses an inactive profile and signs the new session out", async () => {
    const session = makeSession("u2");
    fake.auth.signInWithPassword.mockResolvedValueOnce({ data: { session }, error: null });
    fake.answers.rpc.auth_bootstrap = () => ({ data: { authenticated: true, has_profile: true, is_active: false } });
    const result = await auth.signIn("u2@example.test", "pw");
    expect(result.type).toBe("email_not_confirmed");
    expect(fake.auth.signOut).toHaveBeenCalled();
    expect(auth.user).toBeNull();
  });

  it("classifies wrong credentials", async () => {
    fake.auth.signInWithPassword.mockResolvedValueOnce({ data: { session: null }, error: { message: "Invalid login credentials" } });
    expect(await auth.signIn(" a@example.test ", "pw")).toMatchObject({ type: "invalid_credentials", email: "a@example.test" });
  });
});

describe("fresh-code step-up", () => {
  const now = Date.UTC(2026, 0, 1, 12, 0, 0);
  const sessionWithCodeAge = (minutes: number): Session =>
    makeSession("u1", {}, { amr: [{ method: "totp", timestamp: now / 1000 - minutes * 60 }] });

  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now);
    fake.auth.mfa.getAuthenticatorAssuranceLevel.mockResolvedValue(aal("aal2", "aal2"));
  });
  afterEach(() => vi.useRealTimers());

  it("passes within 15 minutes of the last code and asks after that", async () => {
    fake.state.session = sessionWithCodeAge(14);
    mount();
    await waitFor(() => expect(auth.user).not.toBeNull());
    await expect(auth.requireFreshMfa("staff")).resolves.toBe(true);
    expect(auth.stepUp).toBeNull();

    fake.state.session = sessionWithCodeAge(16);
    let settled: unknown;
    act(() => void auth.requireFreshMfa("staff").then((v) => (settled = v)));
    await waitFor(() => expect(auth.stepUp).toBe("Changing a team member’s account or role needs a fresh code from your authenticator."));
    await act(async () => void (await auth.stepUpVerify("123456")));
    expect(fake.auth.mfa.challengeAndVerify).toHaveBeenCalledWith({ factorId: "f1", code: "123456" });
    await waitFor(() => expect(settled).toBe(true));
    expect(auth.stepUp).toBeNull();
  });

  it("a newer request supersedes the older; cancelling rejects the open one", async () => {
    fake.state.session = sessionWithCodeAge(30);
    mount();
    await waitFor(() => expect(auth.user).not.toBeNull());
    let first!: Promise<true>;
    act(() => void (first = auth.requireFreshMfa("payments")));
    await waitFor(() => expect(auth.stepUp).not.toBeNull());
    let second!: Promise<true>;
    act(() => void (second = auth.requireFreshMfa()));
    await expect(first).rejects.toThrow(STEP_UP_SUPERSEDED);
    await waitFor(() => expect(auth.stepUp).toBe("This change needs a fresh code from your authenticator."));
    act(() => auth.cancelStepUp());
    await expect(second).rejects.toThrow(STEP_UP_CANCELLED);
    expect(auth.stepUp).toBeNull();
  });

  it("passes at once for an account without a second factor and fails without a session", async () => {
    fake.state.session = sessionWithCodeAge(60);
    fake.auth.mfa.getAuthenticatorAssuranceLevel.mockResolvedValue(aal("aal1", "aal1"));
    mount();
    await waitFor(() => expect(auth.user).not.toBeNull());
    await expect(auth.requireFreshMfa()).resolves.toBe(true);
    fake.state.session = null;
    await expect(auth.requireFreshMfa()).rejects.toThrow("Not signed in");
  });
});

describe("sign-out", () => {
  it("removes the local session even when the back end cannot be reached", async () => {
    fake.state.session = makeSession();
    localStorage.setItem("klv-session-test", JSON.stringify(fake.state.session));
    mount();
    await waitFor(() => expect(auth.user).not.toBeNull());
    fake.auth.signOut.mockResolvedValueOnce({ error: { status: 0, message: "Failed to fetch" } });
    fake.auth.signOut.mockResolvedValueOnce({ error: { status: 0, message: "Failed to fetch" } });
    await act(() => auth.logout());
    expect(localStorage.getItem("klv-session-test")).toBeNull();
    expect(auth.user).toBeNull();
  });
});

