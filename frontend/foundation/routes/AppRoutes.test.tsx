import { Suspense, type ReactNode } from "react";
import { render, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, useLocation } from "react-router-dom";
import { describe, expect, it, vi } from "vitest";

// Every back-end read answers "nothing there" at once; the guards under test only need the
// session state, which the providers below inject.
vi.mock("../data/client", () => {
  const result = { data: [], count: 0, error: null };
  const chain: Record<string, unknown> = {};
  const proxy: unknown = new Proxy(chain, {
    get: (_t, prop) => (prop === "then" ? (resolve: (v: unknown) => void) => resolve(result) : () => proxy),
  });
  const supabase = { from: () => proxy, rpc: () => proxy, auth: { getSession: async () => ({ data: { session: null } }) } };
  return { supabase, customSupabaseClient: supabase, default: supabase };
});

import { AuthStateContext, StaffAuthContext, deriveStaffState, type AuthState, type StaffUser } from "../auth";
import { ActiveStoreProvider, ModuleProvider } from "../business";
import { EffectiveUserContext } from "./effectiveUser";
import { useEffectiveIdentity } from "../root/AppContent";
import { AppRoutes } from "./AppRoutes";

const BIZ = "b0000000-0000-4000-8000-000000000001";
type Who = "none" | "owner" | "owner-setup" | "staff" | "staff-new" | "super";

function authFor(who: Who): AuthState {
  const owner = who === "owner" || who === "owner-setup" || who === "super";
  const user = owner ? ({ id: "u1", email: "o@example.test" } as AuthState["user"]) : null;
  const profile = owner
    ? { id: "u1", business_id: BIZ, full_name: "Olive Owner", role: who === "super" ? "super_admin" : "owner" }
    : null;
  const business = owner ? { id: BIZ, name: "Corner Shop", setup_completed: who === "owner" } : null;
  const noop = async () => undefined;
  const signIn = async () => ({ success: true });
  return {
    user,
    session: owner ? ({ user } as AuthState["session"]) : null,
    loginLoading: false,
    backgroundLoading: false,
    mfaPending: false,
    mfaEnrollmentRequired: false,
    signupInProgress: false,
    error: null,
    profile,
    business,
    allowedModules: null,
    stepUp: null,
    login: signIn,
    signup: signIn,
    logout: noop,
    clearAuth: noop,
    completeMfa: signIn,
    dismissMfaEnrollment: () => undefined,
    requestMfa: () => undefined,
    requireFreshMfa: async () => true,
    stepUpVerify: async () => true,
    cancelStepUp: () => undefined,
    cancelPendingRequests: () => undefined,
    refreshProfile: noop,
    updateBusiness: () => undefined,
    signIn,
    signUp: signIn,
    signOut: noop,
    forceLogout: noop,
    loading: false,
    userProfile: profile,
  };
}

function staffFor(who: Who) {
  const staffUser: StaffUser | null =
    who === "staff" || who === "staff-new"
      ? {
          id: "s1",
          business_id: BIZ,
          store_id: null,
          staff_code: "STAFF-0001",
          staff_name: "Sam Staff",
          role: "cashier",
          password_changed: who === "staff",
          business_name: "Corner Shop",
        }
      : null;
  const noop = async () => undefined;
  return deriveStaffState(staffUser, {
    loading: false,
    isLoggingOut: false,
    isSwitchingClient: false,
    clientBusinesses: [],
    login: async () => ({ success: false }),
    logout: noop,
    requestLogout: noop,
    switchClient: noop,
    patchStaffUser: () => undefined,
    markPasswordChanged: () => undefined,
  });
}

function Effective({ children }: { children: ReactNode }) {
  return <EffectiveUserContext.Provider value={useEffectiveIdentity()}>{children}</EffectiveUserContext.Provider>;
}

let where = "";
function Where() {
  const l = useLocation();
  where = l.pathname + l.search;
  return null;
}

function renderAt(path: string, who: Who) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <ActiveStoreProvider>
        <AuthStateContext.Provider value={authFor(who)}>
          <StaffAuthContext.Provider value={staffFor(who)}>
            <ModuleProvider>
              <MemoryRouter initialEntries={[path]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
                <Effective>
                  <Suspense fallback={<p>loading</p>}>
                    <AppRoutes />
                  </Suspense>
                  <Where />
                </Effective>
              </MemoryRouter>
            </ModuleProvider>
          </StaffAuthContext.Provider>
        </AuthStateContext.Provider>
      </ActiveStoreProvider>
    </QueryClientProvider>,
  );
}

// [path, who, final location, text on the page]
const cases: Array<[string, Who, string, string | RegExp]> = [
  ["/pos", "none", "/auth", "Sign in to Kelvora"],
  ["/pos", "owner", "/pos", "Point of Sale"],
  ["/pos", "owner-setup", "/pos", "Set up your business"],
  ["/pos", "staff", "/staff/dashboard", "Staff Dashboard"],
  ["/pos", "staff-new", "/staff/password-change", "Action Required"],
  ["/pos", "super", "/pos", "Point of Sale"],
  ["/no/such/page", "none", "/auth", "Sign in to Kelvora"],
  ["/no/such/page", "owner", "/", "Welcome to Corner Shop"],
  ["/no/such/page", "staff", "/staff/dashboard", "Staff Dashboard"],
  ["/settings", "owner", "/settings", "Settings"],
  ["/settings", "staff", "/staff/dashboard", "Staff Dashboard"],
  ["/settings", "none", "/auth", "Sign in to Kelvora"],
  ["/settings/profile", "owner", "/settings", "Settings"],
  ["/admin/super-admin/bugs", "owner", "/admin/super-admin/bugs", "Owner Access Only"],
  ["/admin/super-admin/bugs", "super", "/admin/super-admin/bugs", "Platform Administration"],
  ["/admin/bugs", "staff", "/staff/dashboard", "Staff Dashboard"],
  ["/admin/super-admin", "none", "/auth", "Sign in to Kelvora"],
  ["/auth", "owner", "/", "Welcome to Corner Shop"],
  ["/auth", "staff", "/staff/dashboard", "Staff Dashboard"],
  ["/staff", "none", "/staff/login", "Staff Portal"],
  ["/staff/dashboard", "owner", "/staff/login", "Staff Portal"],
  ["/staff/modules/pos", "staff-new", "/staff/password-change", "Action Required"],
  ["/staff/password-change", "staff", "/staff/dashboard", "Staff Dashboard"],
  ["/staff-login", "none", "/staff/login", "Staff Portal"],
  ["/invoices/new", "none", "/auth", "Sign in to Kelvora"],
  ["/invoices/new", "owner", "/invoices/new", "Invoices"],
  ["/invoices/00000000-0000-4000-8000-000000000abc/edit", "none", "/auth", "Sign in to Kelvora"],
  ["/invoices/00000000-0000-4000-8000-000000000abc", "none", "/invoices/00000000-0000-4000-8000-000000000abc", "Invoice"],
  ["/invoices/recurring", "owner", "/invoices/recurring", "Recurring Invoices"],
  ["/recurring", "owner", "/invoices/recurring", "Recurring Invoices"],
  ["/suppliers/x", "owner", "/purchases?tab=suppliers", "Purchases"],
  ["/payments", "owner", "/payments", "Payments"],
  ["/reports/sales", "owner-setup", "/reports/sales", "Set up your business"],
  ["/health", "none", "/health", "System Status"],
  ["/signup/confirm", "owner", "/", "Welcome to Corner Shop"],
  ["/onboarding", "owner-setup", "/onboarding", "Set up your business"],
];

describe("route table", () => {
  it.each(cases)("%s as %s ends on %s", async (path, who, expected, text) => {
    renderAt(path, who);
    await waitFor(() => expect(where).toBe(expected));
    expect(await screen.findByRole("heading", { name: text }, { timeout: 3000 })).toBeInTheDocument();
  });
});
