// The staff member's session on the staff portal. Staff sign-in and restore build on this state.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import type { StaffUser } from "./types";

export interface StaffLoginResult {
  success: boolean;
  error?: string;
}

export interface ClientBusiness {
  id: string;
  name: string;
  modules: string[] | null;
}

export interface StaffAuthState {
  staffUser: StaffUser | null;
  loading: boolean;
  isLoggingOut: boolean;
  isSwitchingClient: boolean;
  clientBusinesses: ClientBusiness[];
  staff_id: string | null;
  staff_code: string | null;
  staff_name: string | null;
  business_id: string | null;
  business_name: string | null;
  store_id: string | null;
  isCA: boolean;
  isReadOnly: boolean;
  caAllowedModules: string[] | null;
  login: (codeOrEmail: string, password: string) => Promise<StaffLoginResult>;
  logout: () => Promise<void>;
  requestLogout: () => Promise<void>;
  switchClient: (businessId: string, name: string) => Promise<void>;
  patchStaffUser: (patch: Partial<StaffUser>) => void;
  markPasswordChanged: () => void;
}

export function deriveStaffState(
  staffUser: StaffUser | null,
  rest: Omit<StaffAuthState, "staffUser" | "staff_id" | "staff_code" | "staff_name" | "business_id" | "business_name" | "store_id" | "isCA" | "isReadOnly" | "caAllowedModules">,
): StaffAuthState {
  const isCA = staffUser?.role === "ca";
  return {
    ...rest,
    staffUser,
    staff_id: staffUser?.id ?? null,
    staff_code: staffUser?.staff_code ?? null,
    staff_name: staffUser?.staff_name ?? null,
    business_id: staffUser?.business_id ?? null,
    business_name: staffUser?.business_name ?? null,
    store_id: staffUser?.store_id ?? null,
    isCA,
    isReadOnly: isCA,
    caAllowedModules: staffUser?.ca_allowed_modules ?? null,
  };
}

export const StaffAuthContext = createContext<StaffAuthState | null>(null);

export function StaffAuthProvider({ children }: { children: ReactNode }) {
  const [staffUser, setStaffUser] = useState<StaffUser | null>(null);
  const [isLoggingOut, setLoggingOut] = useState(false);

  const login = useCallback(
    async (): Promise<StaffLoginResult> => ({ success: false, error: "Staff sign-in is not available yet." }),
    [],
  );
  const logout = useCallback(async () => {
    setLoggingOut(true);
    setStaffUser(null);
    setLoggingOut(false);
  }, []);

  const value = useMemo(
    () =>
      deriveStaffState(staffUser, {
        loading: false,
        isLoggingOut,
        isSwitchingClient: false,
        clientBusinesses: [],
        login,
        logout,
        requestLogout: logout,
        switchClient: async () => undefined,
        patchStaffUser: (patch) => setStaffUser((s) => (s ? { ...s, ...patch } : s)),
        markPasswordChanged: () => setStaffUser((s) => (s ? { ...s, password_changed: true } : s)),
      }),
    [staffUser, isLoggingOut, login, logout],
  );
  return <StaffAuthContext.Provider value={value}>{children}</StaffAuthContext.Provider>;
}

export function useStaffAuth(): StaffAuthState {
  const ctx = useContext(StaffAuthContext);
  if (!ctx) throw new Error("useStaffAuth must be used inside StaffAuthProvider");
  return ctx;
}
