// The staff member's session on the staff portal: sign-in through the staff server function, restore
// at start-up, an accountant's client businesses, and the logout with its checks and clean-up.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { supabase } from "../data/client";
import { isAuthError } from "../data/authErrors";
import { failureText, invokeFunction } from "./functions";
import { removeLocalKeys, signOutBackend } from "./session";
import { clearOfflineCaches, clearStaffLocalData, closeOpenAttendance, collectLogoutWarnings, type LogoutWarning } from "./staffLogout";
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

export const CA_ACTIVE_BUSINESS_KEY = "ca_active_business";
/** The last restored staff member of this device's session, so the portal opens offline. */
export const STAFF_SESSION_KEY = "staff_session";

type Row = Record<string, unknown>;
const first = (data: unknown): Row | null => {
  const row = Array.isArray(data) ? data[0] : data;
  return row && typeof row === "object" ? (row as Row) : null;
};
const text = (v: unknown): string | null => (typeof v === "string" && v ? v : null);

function toStaffUser(row: Row, businessName: string | null): StaffUser {
  return {
    id: String(row.id ?? row.staff_id),
    business_id: String(row.business_id),
    store_id: text(row.store_id),
    staff_code: text(row.staff_code),
    staff_name: text(row.staff_name) ?? text(row.name) ?? "",
    role: text(row.role) ?? "staff",
    password_changed: row.password_changed === true,
    business_name: businessName,
  };
}

/** The staff account of the signed-in auth user with its business name; null when there is none. */
async function loadStaffAccount(): Promise<StaffUser | null> {
  const { data, error } = await supabase.rpc("get_my_staff_account");
  if (error) throw error;
  const row = first(data);
  if (!row || !(row.id ?? row.staff_id) || !row.business_id) return null;
  let businessName: string | null = null;
  try {
    const info = await supabase.rpc("get_business_info_for_staff", { p_business_id: row.business_id });
    businessName = text(first(info.data)?.name);
  } catch {
    // the portal shows its generic title
  }
  return toStaffUser(row, businessName);
}

async function loadClientBusinesses(home: StaffUser): Promise<ClientBusiness[]> {
  const homeEntry: ClientBusiness = { id: home.business_id, name: home.business_name ?? home.business_id, modules: null };
  try {
    const { data, error } = await supabase.rpc("get_ca_client_businesses", { p_ca_staff_id: home.id });
    if (error) throw error;
    const rows = (Array.isArray(data) ? data : []) as Row[];
    const list = rows
      .map((r) => {
        const id = String(r.business_id ?? r.id ?? "");
        return {
          id,
          name: text(r.business_name) ?? text(r.name) ?? (id === home.business_id ? home.business_name : null) ?? id,
          modules: Array.isArray(r.modules) ? (r.modules as unknown[]).map(String) : null,
        };
      })
      .filter((c) => c.id);
    const own = list.filter((c) => c.id === home.business_id);
    return [...own, ...list.filter((c) => c.id !== home.business_id)];
  } catch (e) {
    console.error("[StaffAuthContext] loadClientBusinesses failed:", e);
    return [homeEntry];
  }
}

function storeActiveStore(staff: StaffUser): void {
  try {
    localStorage.setItem("active_store_id", JSON.stringify({ id: staff.store_id ?? "__all__", biz: staff.business_id }));
  } catch {
    // storage unavailable
  }
}

function readJson<T>(store: Storage, key: string): T | null {
  try {
    const raw = store.getItem(key);
    return raw ? (JSON.parse(raw) as T) : null;
  } catch {
    return null;
  }
}

function cacheStaff(authUserId: string, staff: StaffUser | null): void {
  try {
    if (staff) localStorage.setItem(STAFF_SESSION_KEY, JSON.stringify({ auth_user_id: authUserId, staff }));
    else localStorage.removeItem(STAFF_SESSION_KEY);
  } catch {
    // storage unavailable
  }
}

export function StaffAuthProvider({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [staffUser, setStaffUser] = useState<StaffUser | null>(null);
  const [loading, setLoading] = useState(true);
  const [isLoggingOut, setLoggingOut] = useState(false);
  const [isSwitchingClient, setSwitching] = useState(false);
  const [clientBusinesses, setClients] = useState<ClientBusiness[]>([]);
  const [warnings, setWarnings] = useState<LogoutWarning[] | null>(null);
  const home = useRef<StaffUser | null>(null);
  const loggingOut = useRef(false);

  /** Makes a client business current for an accountant (or returns to the home business). */
  const applyClient = useCallback((base: StaffUser, client: ClientBusiness | null): StaffUser => {
    if (!client || client.id === base.business_id) return { ...base, ca_allowed_modules: client?.modules ?? null };
    return { ...base, business_id: client.id, business_name: client.name, ca_allowed_modules: client.modules ?? null };
  }, []);

  const establish = useCallback(
    async (staff: StaffUser, restoring: boolean): Promise<StaffUser> => {
      home.current = staff;
      storeActiveStore(staff);
      let current = staff;
      if (staff.role === "ca") {
        const clients = await loadClientBusinesses(staff);
        setClients(clients);
        const stored = restoring ? readJson<{ id?: string }>(sessionStorage, CA_ACTIVE_BUSINESS_KEY) : null;
        const chosen = stored?.id ? clients.find((c) => c.id === stored.id) ?? null : null;
        if (stored && !chosen) sessionStorage.removeItem(CA_ACTIVE_BUSINESS_KEY);
        current = applyClient(staff, chosen);
      } else setClients([]);
      setStaffUser(current);
      return current;
    },
    [applyClient],
  );

  useEffect(() => {
    let alive = true;
    (async () => {
      let authUserId: string | null = null;
      try {
        const { data } = await supabase.auth.getSession();
        authUserId = data.session?.user.id ?? null;
        if (!authUserId) {
          cacheStaff("", null);
          return;
        }
        const staff = await loadStaffAccount();
        if (!alive) return;
        if (staff) {
          await establish(staff, true);
          cacheStaff(authUserId, staff);
        } else cacheStaff(authUserId, null);
      } catch (e) {
        console.error("[StaffAuthContext] Session initialization failed:", e);
        // Without the network the member's last account of this same session opens the portal.
        const cached = readJson<{ auth_user_id?: string; staff?: StaffUser }>(localStorage, STAFF_SESSION_KEY);
        if (alive && authUserId && !isAuthError(e) && cached?.auth_user_id === authUserId && cached.staff) {
          await establish(cached.staff, true);
        }
      } finally {
        if (alive) setLoading(false);
      }
    })();
    const { data: sub } = supabase.auth.onAuthStateChange((event) => {
      if (event === "SIGNED_OUT" && !loggingOut.current) {
        home.current = null;
        setStaffUser(null);
        setClients([]);
      }
    });
    return () => {
      alive = false;
      sub.subscription.unsubscribe();
    };
  }, [establish]);

  const login = useCallback(
    async (codeOrEmail: string, password: string): Promise<StaffLoginResult> => {
      const fallback = "Invalid staff code or password";
      const { data, error } = await invokeFunction<{ session?: { access_token?: string; refresh_token?: string }; error?: string }>(
        "staff-login",
        { staff_code: codeOrEmail.trim(), password },
      );
      if (error) return { success: false, error: failureText({ message: "", body: error.body }, fallback) };
      const access_token = data?.session?.access_token;
      const refresh_token = data?.session?.refresh_token;
      if (!access_token || !refresh_token) return { success: false, error: text(data?.error) ?? fallback };

      const set = await supabase.auth.setSession({ access_token, refresh_token }).catch(() => ({ error: new Error("setSession") }));
      if (set.error) return { success: false, error: "Login failed. Please try again." };

      let staff: StaffUser | null;
      try {
        staff = await loadStaffAccount();
      } catch {
        staff = null;
      }
      if (!staff) {
        await signOutBackend();
        return { success: false, error: "Staff account not found" };
      }
      void Promise.resolve(supabase.rpc("update_staff_last_login", { p_staff_id: staff.id })).catch(() => undefined);
      const { data: sessionData } = await supabase.auth.getSession();
      cacheStaff(sessionData.session?.user.id ?? "", staff);
      await establish(staff, false);
      return { success: true };
    },
    [establish],
  );

  const logout = useCallback(async () => {
    loggingOut.current = true;
    setLoggingOut(true);
    setWarnings(null);
    const member = home.current;
    try {
      home.current = null;
      setStaffUser(null);
      setClients([]);
      try {
        sessionStorage.removeItem(CA_ACTIVE_BUSINESS_KEY);
      } catch {
        // storage unavailable
      }
      const steps: Array<() => unknown> = [
        () => member && closeOpenAttendance(member),
        () => member && supabase.from("staff_accounts").update({ last_logout: new Date().toISOString() }).eq("id", member.id),
        () => clearStaffLocalData(),
        () => queryClient.clear(),
        () => clearOfflineCaches(),
        () => supabase.removeAllChannels(),
      ];
      for (const step of steps) {
        try {
          await step();
        } catch {
          // each clean-up step is best effort
        }
      }
      await signOutBackend("global");
      removeLocalKeys((key) => key.startsWith("sb-"));
    } finally {
      loggingOut.current = false;
      setLoggingOut(false);
      window.location.replace("/staff/login");
    }
  }, [queryClient]);

  const requestLogout = useCallback(async () => {
    const member = home.current;
    const found = member ? await collectLogoutWarnings(member).catch(() => []) : [];
    if (found.length === 0) await logout();
    else setWarnings(found);
  }, [logout]);

  const switchClient = useCallback(
    async (businessId: string, name: string) => {
      const base = home.current;
      const client = clientBusinesses.find((c) => c.id === businessId);
      if (!base || !client) return;
      setSwitching(true);
      try {
        sessionStorage.setItem(CA_ACTIVE_BUSINESS_KEY, JSON.stringify({ id: businessId, name }));
      } catch {
        // the choice lasts as long as the page
      }
      setStaffUser(applyClient(base, client));
      await new Promise((r) => setTimeout(r, 400));
      setSwitching(false);
    },
    [clientBusinesses, applyClient],
  );

  const patchStaffUser = useCallback((patch: Partial<StaffUser>) => {
    if (home.current) home.current = { ...home.current, ...patch };
    setStaffUser((s) => (s ? { ...s, ...patch } : s));
  }, []);
  const markPasswordChanged = useCallback(() => patchStaffUser({ password_changed: true }), [patchStaffUser]);

  const value = useMemo(
    () =>
      deriveStaffState(staffUser, {
        loading,
        isLoggingOut,
        isSwitchingClient,
        clientBusinesses,
        login,
        logout,
        requestLogout,
        switchClient,
        patchStaffUser,
        markPasswordChanged,
      }),
    [staffUser, loading, isLoggingOut, isSwitchingClient, clientBusinesses, login, logout, requestLogout, switchClient, patchStaffUser, markPasswordChanged],
  );
  return (
    <StaffAuthContext.Provider value={value}>
      {children}
      <StaffLogoutDialog warnings={warnings} onCancel={() => setWarnings(null)} onConfirm={() => void logout()} />
    </StaffAuthContext.Provider>
  );
}

export function StaffLogoutDialog({
  warnings,
  onCancel,
  onConfirm,
}: {
  warnings: LogoutWarning[] | null;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const hasError = !!warnings?.some((w) => w.severity === "error");
  return (
    <AlertDialog.Root open={!!warnings && warnings.length > 0} onOpenChange={(open) => !open && onCancel()}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="app-dialog-overlay" />
        <AlertDialog.Content className="app-dialog">
          <AlertDialog.Title>Before you log out</AlertDialog.Title>
          <AlertDialog.Description>
            {hasError ? "Action required — please resolve these issues first." : "Review the following before proceeding."}
          </AlertDialog.Description>
          <ul className="logout-warnings">
            {warnings?.map((w) => (
              <li key={w.kind} className={w.severity === "error" ? "form-error" : "muted"}>
                {w.message}
              </li>
            ))}
          </ul>
          <p className="muted">
            On logout: your shift attendance will be clocked out, cached data will be cleared, and your session will be fully terminated on all devices.
          </p>
          <div className="app-actions">
            <AlertDialog.Cancel className="btn">Go Back</AlertDialog.Cancel>
            <AlertDialog.Action className={hasError ? "btn btn-danger" : "btn btn-primary"} onClick={onConfirm}>
              {hasError ? "Log out anyway" : "Confirm logout"}
            </AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}

export function useStaffAuth(): StaffAuthState {
  const ctx = useContext(StaffAuthContext);
  if (!ctx) throw new Error("useStaffAuth must be used inside StaffAuthProvider");
  return ctx;
}
