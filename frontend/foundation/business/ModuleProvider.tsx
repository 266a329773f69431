// Which modules the signed-in person may open: owners by their allowed-module list (null = all),
// staff by the modules assigned to them (an accountant: those granted for the current client).
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Navigate } from "react-router-dom";
import { useAuthState, useStaffAuth } from "../auth";
import { supabase } from "../data/client";
import { toast } from "../ui/toast";
import { setStaffStoreContext } from "./stores";

export interface StaffModule {
  /** The module key. */
  id: string;
  module_name: string;
  module_description: string;
  module_icon: string;
  access_granted: boolean;
}

export type AccessLevel = "none" | "read";

export interface ModuleState {
  assignedModules: StaffModule[];
  isLoadingModules: boolean;
  error: string | null;
  staffId: string | null;
  currentModuleId: string | null;
  moduleDetails: unknown;
  accessLevel: AccessLevel;
  setCurrentModule: (id: string, details?: unknown, level?: AccessLevel) => void;
  clearModuleState: () => void;
  refreshModules: () => Promise<void>;
}

export const MODULE_META: Record<string, { icon: string; description: string }> = {
  dashboard: { icon: "LayoutDashboard", description: "Overview and KPIs" },
  pos: { icon: "ShoppingCart", description: "Point of Sale processing" },
  inventory: { icon: "Package", description: "Manage products and stock" },
  customers: { icon: "Users", description: "Client management" },
  invoices: { icon: "FileText", description: "Billing and invoicing" },
  payments: { icon: "CreditCard", description: "Transaction tracking" },
  expenses: { icon: "Receipt", description: "Expense management" },
  reports: { icon: "LineChart", description: "Data and analytics" },
  ledger: { icon: "BookOpen", description: "Customer & supplier ledgers" },
  reservations: { icon: "CalendarDays", description: "Front desk, rooms & bookings" },
  tax: { icon: "BadgeDollarSign", description: "Tax reports and filing data" },
  settings: { icon: "Settings", description: "Configuration" },
};

export const CA_DEFAULT_MODULES = ["dashboard", "reports", "invoices", "expenses", "payments", "ledger", "tax"];

/** "credit-notes" → "Credit notes". */
export const moduleDisplayName = (key: string): string => (key.charAt(0).toUpperCase() + key.slice(1)).replace(/-/g, " ");

export function staffModuleEntry(key: string, accessGranted = true): StaffModule {
  const meta = Object.prototype.hasOwnProperty.call(MODULE_META, key) ? MODULE_META[key] : null;
  return {
    id: key,
    module_name: moduleDisplayName(key),
    module_description: meta?.description ?? `${key} module`,
    module_icon: meta?.icon ?? "Box",
    access_granted: accessGranted,
  };
}

/** A `get_staff_modules` row to an entry; rows without a key are dropped. */
export function toStaffModule(row: unknown): StaffModule | null {
  if (typeof row === "string") return row ? staffModuleEntry(row) : null;
  if (!row || typeof row !== "object") return null;
  const r = row as Record<string, unknown>;
  const key = [r.module_key, r.module_id, r.id, r.module].find((v) => typeof v === "string" && v) as string | undefined;
  if (!key) return null;
  return staffModuleEntry(key, r.access_granted !== false);
}

/** `user_has_module` for one module: true only when the back end answers true. Throws when the call fails. */
export async function verifyModuleAccess(_staffId: string | null, moduleKey: string, businessId: string | null): Promise<boolean> {
  const { data, error } = await supabase.rpc("user_has_module", { p_business_id: businessId, p_modules: [moduleKey] });
  if (error) throw error;
  return data === true;
}

const ModuleContext = createContext<ModuleState | null>(null);

interface Current {
  id: string | null;
  details: unknown;
  level: AccessLevel;
}
const NO_MODULE: Current = { id: null, details: null, level: "none" };

export function ModuleProvider({ children }: { children: ReactNode }) {
  const { staffUser, staff_id, business_id, store_id, isCA } = useStaffAuth();
  const [assigned, setAssigned] = useState<StaffModule[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [current, setCurrent] = useState<Current>(NO_MODULE);
  const running = useRef<Promise<void> | null>(null);
  const generation = useRef(0);

  useEffect(() => {
    setStaffStoreContext(staffUser ? store_id : null, !!staffUser && !isCA);
  }, [staffUser, store_id, isCA]);

  const load = useCallback((): Promise<void> => {
    if (running.current) return running.current;
    const gen = generation.current;
    const run = (async () => {
      if (!staff_id) {
        setError("staffId is required");
        return;
      }
      setLoading(true);
      try {
        const { data, error: failure } = await supabase.rpc("get_staff_modules", { p_business_id: business_id, p_staff_id: staff_id });
        if (failure) throw failure;
        if (gen !== generation.current) return;
        const rows = Array.isArray(data) ? data : [];
        setAssigned(rows.map(toStaffModule).filter((m): m is StaffModule => m !== null));
        setError(null);
      } catch (e) {
        const message = e instanceof Error ? e.message : String((e as { message?: unknown })?.message ?? e);
        console.error("[ModuleContext] Error fetching modules:", e);
        if (gen !== generation.current) return;
        setError(message);
        toast({ title: "Error fetching modules", description: message, variant: "destructive" });
      } finally {
        if (gen === generation.current) setLoading(false);
      }
    })();
    const tracked: Promise<void> = run.finally(() => {
      if (running.current === tracked) running.current = null;
    });
    running.current = tracked;
    return tracked;
  }, [staff_id, business_id]);

  useEffect(() => {
    generation.current += 1;
    running.current = null;
    setCurrent(NO_MODULE);
    if (!staffUser) {
      setAssigned([]);
      setError(null);
      setLoading(false);
      return;
    }
    void load();
  }, [staffUser?.id, business_id, load]); // eslint-disable-line react-hooks/exhaustive-deps

  const setCurrentModule = useCallback(
    (id: string, details: unknown = null, level: AccessLevel = "read") => setCurrent({ id, details, level }),
    [],
  );
  const clearModuleState = useCallback(() => setCurrent(NO_MODULE), []);
  const value = useMemo<ModuleState>(
    () => ({
      assignedModules: assigned,
      isLoadingModules: loading,
      error,
      staffId: staff_id,
      currentModuleId: current.id,
      moduleDetails: current.details,
      accessLevel: current.level,
      setCurrentModule,
      clearModuleState,
      refreshModules: load,
    }),
    [assigned, loading, error, staff_id, current, setCurrentModule, clearModuleState, load],
  );
  return <ModuleContext.Provider value={value}>{children}</ModuleContext.Provider>;
}

export function useModuleContext(): ModuleState {
  const ctx = useContext(ModuleContext);
  if (!ctx) throw new Error("useModuleContext must be used inside ModuleProvider");
  return ctx;
}

/** Whether the owner's allowed-module list admits a module key (null admits every module). */
export const moduleAllowed = (allowed: string[] | null, key: string): boolean => allowed === null || allowed.includes(key);

export function ModuleRouteGuard({
  moduleKey,
  redirectTo = "/",
  children,
}: {
  moduleKey: string;
  redirectTo?: string;
  children: ReactNode;
}) {
  const { loginLoading, allowedModules } = useAuthState();
  if (loginLoading) return null;
  if (!moduleAllowed(allowedModules, moduleKey)) return <Navigate to={redirectTo} replace />;
  return <>{children}</>;
}
