// The owner's authentication state: the restored session, the profile and the business.
// The sign-in flows (second factor, step-up, idle sign-out) build on this state.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { supabase } from "../data/client";
import { isAuthError } from "../data/authErrors";
import { cancelAllRequests, requestDedupe } from "../data/requestDedupe";
import { clearReporterUser } from "../app/errorReporter";
import { preloadSignedInShell } from "../routes/preload";
import { isOwnerRole, type Business, type Session, type User, type UserProfile } from "./types";

export const PROFILE_COLUMNS =
  "id, business_id, full_name, role, email, phone, is_active, created_at, updated_at, avatar_url, mfa_enabled, phone_country_code";

export interface AuthResult {
  success: boolean;
  error?: string;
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
  login: (email: string, password: string) => Promise<AuthResult>;
  logout: () => Promise<void>;
  clearAuth: () => Promise<void>;
  cancelPendingRequests: () => void;
  refreshProfile: () => Promise<void>;
  // Page-facing aliases.
  signIn: (email: string, password: string) => Promise<AuthResult>;
  signOut: () => Promise<void>;
  forceLogout: () => Promise<void>;
  loading: boolean;
  userProfile: UserProfile | null;
}

export const AuthStateContext = createContext<AuthState | null>(null);

interface ProfileAndBusiness {
  profile: UserProfile | null;
  business: Business | null;
}

async function loadProfileAndBusiness(userId: string, signal: AbortSignal): Promise<ProfileAndBusiness> {
  const { data: profile, error } = await supabase
    .from("user_profiles")
    .select(PROFILE_COLUMNS)
    .eq("id", userId)
    .abortSignal(signal)
    .maybeSingle<UserProfile>();
  if (error) throw error;
  if (!profile?.business_id) return { profile: profile ?? null, business: null };
  const { data: business, error: bErr } = await supabase
    .from("businesses")
    .select("*")
    .eq("id", profile.business_id)
    .abortSignal(signal)
    .maybeSingle<Business>();
  if (bErr) throw bErr;
  return { profile, business: business ?? null };
}

export function AuthStateProvider({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [session, setSession] = useState<Session | null>(null);
  const [loginLoading, setLoginLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    supabase.auth
      .getSession()
      .then(({ data, error: e }) => {
        if (!alive) return;
        // Only an authentication failure invalidates a stored session; a network failure keeps
        // it, so the register can start offline.
        if (e) setError(e.message);
        setSession(data.session ?? null);
        if (data.session) preloadSignedInShell();
      })
      .finally(() => alive && setLoginLoading(false));
    const { data: sub } = supabase.auth.onAuthStateChange((event, next) => {
      setSession(next);
      if (next && (event === "SIGNED_IN" || event === "TOKEN_REFRESHED")) preloadSignedInShell();
    });
    return () => {
      alive = false;
      sub.subscription.unsubscribe();
    };
  }, []);

  const userId = session?.user.id ?? null;
  const profileQuery = useQuery({
    queryKey: ["auth", userId],
    enabled: !!userId,
    queryFn: () => {
      cancelAllRequests();
      return requestDedupe(`profile_${userId}`, (signal) => loadProfileAndBusiness(userId!, signal));
    },
  });

  const clearAuth = useCallback(async () => {
    cancelAllRequests();
    clearReporterUser();
    await supabase.auth.signOut({ scope: "local" }).catch(() => undefined);
    setSession(null);
    queryClient.clear();
  }, [queryClient]);

  useEffect(() => {
    if (profileQuery.error && isAuthError(profileQuery.error)) void clearAuth();
  }, [profileQuery.error, clearAuth]);

  const login = useCallback(async (email: string, password: string): Promise<AuthResult> => {
    const { data, error: e } = await supabase.auth.signInWithPassword({ email, password });
    if (e) return { success: false, error: e.message };
    setSession(data.session);
    return { success: true };
  }, []);

  const logout = useCallback(async () => {
    cancelAllRequests();
    clearReporterUser();
    await supabase.auth.signOut().catch(() => undefined);
    setSession(null);
    queryClient.clear();
  }, [queryClient]);

  const profile = profileQuery.data?.profile ?? null;
  const business = profileQuery.data?.business ?? null;
  // A staff account signed in through the back end's session is not an owner session.
  const isStaffAccount = !!profile && !isOwnerRole(profile.role);

  const value = useMemo<AuthState>(
    () => ({
      user: isStaffAccount ? null : session?.user ?? null,
      session: isStaffAccount ? null : session,
      loginLoading,
      backgroundLoading: profileQuery.isFetching,
      mfaPending: false,
      mfaEnrollmentRequired: false,
      signupInProgress: false,
      error,
      profile: isStaffAccount ? null : profile,
      business: isStaffAccount ? null : business,
      allowedModules: null,
      stepUp: null,
      login,
      logout,
      clearAuth,
      cancelPendingRequests: cancelAllRequests,
      refreshProfile: async () => {
        await profileQuery.refetch();
      },
      signIn: login,
      signOut: logout,
      forceLogout: clearAuth,
      loading: loginLoading,
      userProfile: isStaffAccount ? null : profile,
    }),
    [session, loginLoading, profileQuery, error, profile, business, isStaffAccount, login, logout, clearAuth],
  );
  return <AuthStateContext.Provider value={value}>{children}</AuthStateContext.Provider>;
}

export function useAuthState(): AuthState {
  const ctx = useContext(AuthStateContext);
  if (!ctx) throw new Error("useAuthState must be used inside AuthStateProvider");
  return ctx;
}
