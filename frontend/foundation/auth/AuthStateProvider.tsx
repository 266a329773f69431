// The owner's authentication state: the restored session, the second factor, the profile and the
// business, and the operations the sign-in pages and dialogs call.
import { createContext, useCallback, useContext, useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from "react";
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { supabase } from "../data/client";
import { isAuthError } from "../data/authErrors";
import { cancelAllRequests, requestDedupe } from "../data/requestDedupe";
import { clearReporterUser, setReporterUser } from "../app/errorReporter";
import { preloadSignedInShell } from "../routes/preload";
import { authHooks } from "./hooks";
import { invokeFunction } from "./functions";
import {
  checkTrustedDevice,
  DEFAULT_STEP_UP_MAX_AGE,
  hasSecondFactor,
  secondFactorFresh,
  secondFactorOutstanding,
  STEP_UP_CANCELLED,
  STEP_UP_SUPERSEDED,
  stepUpText,
  trustDevice,
  type AssuranceLevel,
} from "./mfa";
import { initialSessionState, sessionReducer } from "./sessionMachine";
import { readStoredSession, signOutBackend, dropLocalSession } from "./session";
import { useSessionSecurityPolicy } from "./securityPolicy";
import { isOwnerRole, type Business, type Session, type User, type UserProfile } from "./types";

export const PROFILE_COLUMNS =
  "id, business_id, full_name, role, email, phone, is_active, created_at, updated_at, avatar_url, mfa_enabled, phone_country_code";

export const UNVERIFIED_USER_KEY = "unverified_user";

export interface AuthResult {
  success: boolean;
  error?: string;
  /** "email_not_confirmed", "invalid_credentials", or absent. */
  type?: string;
  email?: string;
  /** The back end's error code, when it gave one. */
  code?: string;
  user?: User | null;
}

export interface AuthState {
  user: User | null;
  session: Session | null;
  loginLoading: boolean;
  backgroundLoading: boolean;
  mfaPending: boolean;
  mfaEnrollmentRequired: boolean;
  signupInProgress: boolean;
  error: string | null;
  profile: UserProfile | null;
  business: Business | null;
  allowedModules: string[] | null;
  stepUp: string | null;
  login: (email: string, password: string, captchaToken?: string) => Promise<AuthResult>;
  signup: (email: string, password: string, captchaToken?: string) => Promise<AuthResult>;
  logout: () => Promise<void>;
  clearAuth: () => Promise<void>;
  completeMfa: (code: string, trust?: boolean) => Promise<AuthResult>;
  dismissMfaEnrollment: () => void;
  requestMfa: () => void;
  requireFreshMfa: (reason?: string, maxAgeSeconds?: number) => Promise<true>;
  stepUpVerify: (code: string) => Promise<boolean>;
  cancelStepUp: () => void;
  cancelPendingRequests: () => void;
  refreshProfile: () => Promise<void>;
  updateBusiness: (patch: Partial<Business>) => void;
  // Page-facing aliases.
  signIn: (email: string, password: string, captchaToken?: string) => Promise<AuthResult>;
  signUp: (email: string, password: string, captchaToken?: string) => Promise<AuthResult>;
  signOut: () => Promise<void>;
  forceLogout: () => Promise<void>;
  loading: boolean;
  userProfile: UserProfile | null;
}

export const AuthStateContext = createContext<AuthState | null>(null);

export interface ProfileAndBusiness {
  profile: UserProfile | null;
  business: Business | null;
  /** The signed-in account is a staff account: it is not reported as the owner's session. */
  isStaff: boolean;
}

interface BootstrapAnswer {
  authenticated?: boolean;
  has_profile?: boolean;
  is_staff?: boolean;
  is_active?: boolean | null;
  profile?: UserProfile | null;
  business?: Business | null;
}

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : typeof e === "string" ? e : String((e as { message?: unknown })?.message ?? e));

function profileLoaded(userId: string, email: string | null, businessId: string): void {
  setReporterUser(userId, email, businessId);
  void Promise.resolve(supabase.rpc("seed_business_defaults", { p_business_id: businessId })).then(
    ({ error }) => error && console.error("[seedBusinessDefaults]", error),
    (e: unknown) => console.error("[seedBusinessDefaults]", e),
  );
}

async function createFirstBusiness(profile: UserProfile, userId: string): Promise<Business | null> {
  try {
    return await authHooks.autoCreateBusiness(profile, userId);
  } catch (e) {
    console.error("Auto-create business failed:", e);
    return null;
  }
}

/** How often a profile that could not be loaded is asked for again. */
export const PROFILE_RETRY_MS = 10_000;

/**
 * The profile-and-business load: one bootstrap call, else direct table reads. An authentication
 * error signs out and fails the load; other failures of the bootstrap fall back to the tables.
 */
export async function loadProfileAndBusiness(userId: string, email: string | null): Promise<ProfileAndBusiness> {
  let boot: BootstrapAnswer | null = null;
  try {
    boot = await requestDedupe(`bootstrap_${userId}`, async (signal) => {
      const { data, error } = await supabase.rpc("auth_bootstrap").abortSignal(signal);
      if (error) throw error;
      return (data ?? null) as BootstrapAnswer | null;
    });
  } catch (e) {
    if (isAuthError(e)) {
      await signOutBackend();
      throw e;
    }
    boot = null;
  }

  if (boot?.authenticated) {
    cancelAllRequests();
    if (!boot.has_profile) return { profile: null, business: null, isStaff: false };
    if (boot.is_staff) return { profile: null, business: boot.business ?? null, isStaff: true };
    const profile = boot.profile ?? null;
    if (profile?.business_id) {
      profileLoaded(userId, email, profile.business_id);
      return { profile, business: boot.business ?? null, isStaff: false };
    }
    if (!profile) return { profile: null, business: null, isStaff: false };
    return { profile, business: await createFirstBusiness(profile, userId), isStaff: false };
  }

  cancelAllRequests();
  let profile: UserProfile | null;
  try {
    profile = await requestDedupe(`profile_${userId}`, async (signal) => {
      const { data, error } = await supabase
        .from("user_profiles")
        .select(PROFILE_COLUMNS)
        .eq("id", userId)
        .abortSignal(signal)
        .maybeSingle<UserProfile>();
      if (error) throw error;
      return data ?? null;
    });
  } catch (e) {
    if (isAuthError(e)) await signOutBackend();
    throw e;
  }
  if (!profile) return { profile: null, business: null, isStaff: false };

  if (!isOwnerRole(profile.role)) {
    let business: Business | null = null;
    if (profile.business_id) {
      const { data, error } = await supabase.from("businesses").select("*").eq("id", profile.business_id).maybeSingle<Business>();
      if (error) console.error("[AuthStateManager] Failed to fetch staff business:", error);
      business = data ?? null;
    }
    return { profile: null, business, isStaff: true };
  }

  if (profile.business_id) {
    const businessId = profile.business_id;
    const business = await requestDedupe(`business_${businessId}`, async (signal) => {
      const { data, error } = await supabase.from("businesses").select("*").eq("id", businessId).abortSignal(signal).maybeSingle<Business>();
      if (error) throw error;
      return data ?? null;
    });
    profileLoaded(userId, email, businessId);
    return { profile, business, isStaff: false };
  }
  return { profile, business: await createFirstBusiness(profile, userId), isStaff: false };
}

async function assuranceLevel(): Promise<AssuranceLevel | null> {
  try {
    const { data, error } = await supabase.auth.mfa.getAuthenticatorAssuranceLevel();
    return error || !data ? null : { currentLevel: data.currentLevel, nextLevel: data.nextLevel };
  } catch {
    return null;
  }
}

/**
 * Whether this session must pass a code before use. A trusted device skips it; so does a stored
 * trust token that could not be checked (no answer), so an offline start is not locked out — the
 * server still refuses business data to a session it has not seen trusted.
 */
export async function secondFactorDueFor(userId: string): Promise<boolean> {
  const aal = await assuranceLevel();
  if (!secondFactorOutstanding(aal)) return false;
  const trust = await checkTrustedDevice(userId);
  return !(trust.ok || trust.reason === "error");
}

async function firstTotpFactorId(): Promise<string | null> {
  const { data, error } = await supabase.auth.mfa.listFactors();
  if (error) throw error;
  return data?.totp?.[0]?.id ?? null;
}

function resetLocalState(queryClient: QueryClient): void {
  cancelAllRequests();
  queryClient.clear();
  clearReporterUser();
  try {
    authHooks.resetBusinessTimeZone();
  } catch {
    // nothing to reset
  }
  try {
    authHooks.forgetOfflineWarmup();
  } catch {
    // nothing to forget
  }
}

interface PendingStepUp {
  resolve: (v: true) => void;
  reject: (e: Error) => void;
}

export function AuthStateProvider({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [state, dispatch] = useReducer(sessionReducer, initialSessionState);
  // Sign-ins and sign-outs of this page in progress: the client's own events are ignored meanwhile.
  const busy = useRef(0);
  const signupGuard = useRef(false);
  const [stepUp, setStepUp] = useState<string | null>(null);
  const pendingStepUp = useRef<PendingStepUp | null>(null);

  useEffect(() => {
    let alive = true;
    const restore = async () => {
      let stored: Session | null = null;
      try {
        const { data, error } = await supabase.auth.getSession();
        if (error) {
          // The client refuses a session it could not refresh (no network); the stored copy is
          // kept so the application starts offline. An authentication error ends it.
          const kept = isAuthError(error) ? null : readStoredSession();
          if (!alive) return;
          if (!kept) return dispatch({ type: "restore_failed", error: error.message });
          stored = kept;
        } else stored = data.session;
      } catch (e) {
        if (alive) dispatch({ type: "restore_failed", error: messageOf(e) });
        return;
      }
      if (!alive) return;
      if (!stored) return dispatch({ type: "restore_none" });

      let valid = true;
      try {
        const { data, error } = await supabase.auth.getUser();
        if (error ? isAuthError(error) : !data?.user) valid = false;
      } catch (e) {
        if (isAuthError(e)) valid = false;
      }
      if (!alive) return;
      if (!valid) {
        busy.current++;
        try {
          await signOutBackend("local");
        } finally {
          busy.current--;
        }
        cancelAllRequests();
        if (alive) dispatch({ type: "restore_none" });
        return;
      }
      dispatch({ type: "session", session: stored });
      preloadSignedInShell();
      if ((await secondFactorDueFor(stored.user.id)) && alive) dispatch({ type: "mfa_due" });
    };
    void restore();

    const { data: sub } = supabase.auth.onAuthStateChange((event, next) => {
      if (event === "INITIAL_SESSION" || busy.current > 0) return;
      if (next) {
        dispatch({ type: "session", session: next });
        preloadSignedInShell();
      } else {
        signupGuard.current = false;
        cancelAllRequests();
        dispatch({ type: "signed_out" });
      }
    });
    return () => {
      alive = false;
      sub.subscription.unsubscribe();
    };
  }, []);

  const userId = state.user?.id ?? null;
  const userEmail = state.user?.email ?? null;
  const profileQuery = useQuery({
    queryKey: ["auth", userId],
    enabled: !!userId && !state.mfaPending && !state.signupInProgress,
    staleTime: 300_000,
    gcTime: 600_000,
    retry: 1,
    // Unreachable (offline, server down): ask again until it answers, so the application
    // continues on its own once the back end is back.
    refetchInterval: (query) => (query.state.status === "error" && query.state.data === undefined ? PROFILE_RETRY_MS : false),
    queryFn: () => loadProfileAndBusiness(userId!, userEmail),
  });

  const data = userId ? profileQuery.data : undefined;
  const isStaff = !!data?.isStaff;
  const profile = isStaff ? null : data?.profile ?? null;
  const business = isStaff ? null : data?.business ?? null;
  const policy = useSessionSecurityPolicy(profile?.business_id);

  // An owner, or anybody whose business requires it, must have a second factor before working.
  useEffect(() => {
    if (!profile || !userId || state.mfaPending || state.signupInProgress || signupGuard.current) return;
    if (!isOwnerRole(profile.role) && policy?.require_2fa !== true) {
      dispatch({ type: "enrolment", required: false });
      return;
    }
    let alive = true;
    void assuranceLevel().then((aal) => {
      const present = aal ? hasSecondFactor(aal) : !!profile.mfa_enabled;
      if (alive) dispatch({ type: "enrolment", required: !present });
    });
    return () => {
      alive = false;
    };
  }, [profile, userId, policy?.require_2fa, state.mfaPending, state.signupInProgress]);

  const settleStepUp = useCallback((outcome: true | Error) => {
    const pending = pendingStepUp.current;
    pendingStepUp.current = null;
    setStepUp(null);
    if (!pending) return;
    if (outcome === true) pending.resolve(true);
    else pending.reject(outcome);
  }, []);

  const login = useCallback(async (email: string, password: string, captchaToken?: string): Promise<AuthResult> => {
    busy.current++;
    try {
      const { data, error } = await supabase.auth.signInWithPassword({
        email,
        password,
        ...(captchaToken ? { options: { captchaToken } } : {}),
      });
      if (error) return { success: false, error: error.message, code: (error as { code?: string }).code };
      const session = data.session;
      if (!session) return { success: false, error: "Failed to sign in. Please check your credentials." };

      let active = true;
      try {
        const { data: boot, error: bootError } = await supabase.rpc("auth_bootstrap");
        if (bootError) throw bootError;
        const answer = (boot ?? null) as BootstrapAnswer | null;
        if (answer?.has_profile && typeof answer.is_active === "boolean") active = answer.is_active;
      } catch {
        const { data: check } = await invokeFunction<{ is_active?: unknown }>("check-user-active", {}, {
          Authorization: `Bearer ${session.access_token}`,
        });
        if (typeof check?.is_active === "boolean") active = check.is_active;
      }
      if (!active) {
        await signOutBackend();
        return { success: false, error: "Email not confirmed", type: "email_not_confirmed", email };
      }

      const due = await secondFactorDueFor(session.user.id);
      dispatch({ type: "session", session });
      if (due) dispatch({ type: "mfa_due" });
      preloadSignedInShell();
      return { success: true, user: session.user };
    } finally {
      busy.current--;
    }
  }, []);

  const signIn = useCallback(
    async (email: string, password: string, captchaToken?: string): Promise<AuthResult> => {
      const result = await login(email, password, captchaToken);
      if (result.success) return result;
      const text = `${result.error ?? ""} ${result.code ?? ""} ${result.type ?? ""}`.toLowerCase();
      if (/email[ _]not[ _]confirmed/.test(text)) {
        try {
          sessionStorage.setItem(UNVERIFIED_USER_KEY, JSON.stringify({ email, timestamp: Date.now() }));
        } catch {
          // the code entry still gets the address from its URL
        }
        void invokeFunction("send-signup-otp", { email }).then(({ error }) => error && console.error("[send-signup-otp]", error.message));
        return { success: false, error: "Email not confirmed", type: "email_not_confirmed", email };
      }
      if (/invalid (login )?credentials/.test(text)) {
        return { success: false, error: "invalid_login_credentials", type: "invalid_credentials", email: email.trim() };
      }
      return result;
    },
    [login],
  );

  const signup = useCallback(async (email: string, password: string, captchaToken?: string): Promise<AuthResult> => {
    dispatch({ type: "signup_started" });
    signupGuard.current = true;
    try {
      const { data, error } = await supabase.auth.signUp({
        email,
        password,
        ...(captchaToken ? { options: { captchaToken } } : {}),
      });
      if (error) {
        dispatch({ type: "signup_failed" });
        signupGuard.current = false;
        return { success: false, error: error.message };
      }
      return { success: true, user: data.user };
    } catch (e) {
      dispatch({ type: "signup_failed" });
      signupGuard.current = false;
      return { success: false, error: messageOf(e) };
    }
  }, []);

  const finishSignOut = useCallback(
    async (backend: boolean) => {
      busy.current++;
      try {
        resetLocalState(queryClient);
        if (backend) await signOutBackend();
        else dropLocalSession();
      } finally {
        busy.current--;
      }
      signupGuard.current = false;
      settleStepUp(new Error(STEP_UP_CANCELLED));
      dispatch({ type: "signed_out" });
    },
    [queryClient, settleStepUp],
  );
  const logout = useCallback(() => finishSignOut(true), [finishSignOut]);
  const clearAuth = useCallback(() => finishSignOut(false), [finishSignOut]);

  const completeMfa = useCallback(
    async (code: string, trust = false): Promise<AuthResult> => {
      const factorId = await firstTotpFactorId();
      if (!factorId) return { success: false, error: "No TOTP factor found" };
      const challenge = await supabase.auth.mfa.challenge({ factorId });
      if (challenge.error || !challenge.data) return { success: false, error: challenge.error?.message ?? "Challenge failed" };
      const verified = await supabase.auth.mfa.verify({ factorId, challengeId: challenge.data.id, code });
      if (verified.error) return { success: false, error: verified.error.message };
      const { data } = await supabase.auth.getSession();
      const session = data.session;
      if (trust && session) await trustDevice(session.user.id).catch(() => false);
      dispatch({ type: "mfa_done", session });
      return { success: true, user: session?.user ?? null };
    },
    [],
  );

  const requireFreshMfa = useCallback(
    async (reason?: string, maxAgeSeconds: number = DEFAULT_STEP_UP_MAX_AGE): Promise<true> => {
      const { data } = await supabase.auth.getSession();
      const session = data.session;
      if (!session) throw new Error("Not signed in");
      if (!hasSecondFactor(await assuranceLevel())) return true;
      if (secondFactorFresh(session.access_token, maxAgeSeconds)) return true;
      return new Promise<true>((resolve, reject) => {
        const older = pendingStepUp.current;
        pendingStepUp.current = { resolve, reject };
        older?.reject(new Error(STEP_UP_SUPERSEDED));
        setStepUp(stepUpText(reason));
      });
    },
    [],
  );

  const stepUpVerify = useCallback(
    async (code: string): Promise<boolean> => {
      const factorId = await firstTotpFactorId();
      if (!factorId) return false;
      const { error } = await supabase.auth.mfa.challengeAndVerify({ factorId, code });
      if (error) return false;
      const { data } = await supabase.auth.getSession();
      if (data.session) dispatch({ type: "session", session: data.session });
      settleStepUp(true);
      return true;
    },
    [settleStepUp],
  );

  const cancelStepUp = useCallback(() => settleStepUp(new Error(STEP_UP_CANCELLED)), [settleStepUp]);
  const dismissMfaEnrollment = useCallback(() => dispatch({ type: "enrolment", required: false }), []);
  const requestMfa = useCallback(() => dispatch({ type: "mfa_due" }), []);

  const refreshProfile = useCallback(async () => {
    await queryClient.invalidateQueries({ queryKey: ["auth", userId] });
  }, [queryClient, userId]);

  const updateBusiness = useCallback(
    (patch: Partial<Business>) => {
      queryClient.setQueryData<ProfileAndBusiness>(["auth", userId], (old) =>
        old?.business ? { ...old, business: { ...old.business, ...patch } } : old,
      );
    },
    [queryClient, userId],
  );

  // A profile that could not be loaded is still loading, not "no business": an owner whose
  // server is unreachable must not be shown the first-business set-up.
  const profileUnavailable = profileQuery.isError && profileQuery.data === undefined;
  const backgroundLoading = profileQuery.isLoading || profileQuery.isFetching || profileUnavailable;
  const value = useMemo<AuthState>(
    () => ({
      user: isStaff ? null : state.user,
      session: isStaff ? null : state.session,
      loginLoading: state.loginLoading,
      backgroundLoading,
      mfaPending: state.mfaPending,
      mfaEnrollmentRequired: state.mfaEnrollmentRequired,
      signupInProgress: state.signupInProgress,
      error: state.error,
      profile,
      business,
      allowedModules: null,
      stepUp,
      login,
      signup,
      logout,
      clearAuth,
      completeMfa,
      dismissMfaEnrollment,
      requestMfa,
      requireFreshMfa,
      stepUpVerify,
      cancelStepUp,
      cancelPendingRequests: cancelAllRequests,
      refreshProfile,
      updateBusiness,
      signIn,
      signUp: signup,
      signOut: logout,
      forceLogout: clearAuth,
      loading: state.loginLoading,
      userProfile: profile,
    }),
    [
      state, isStaff, backgroundLoading, profile, business, stepUp, login, signup, logout, clearAuth, completeMfa,
      dismissMfaEnrollment, requestMfa, requireFreshMfa, stepUpVerify, cancelStepUp, refreshProfile, updateBusiness, signIn,
    ],
  );
  return <AuthStateContext.Provider value={value}>{children}</AuthStateContext.Provider>;
}

export function useAuthState(): AuthState {
  const ctx = useContext(AuthStateContext);
  if (!ctx) throw new Error("useAuthState must be used inside AuthStateProvider");
  return ctx;
}
