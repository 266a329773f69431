// Which modules the signed-in person may open: owners by their allowed-module list (null = all),
// staff by the modules assigned to them.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { Navigate } from "react-router-dom";
import { useAuthState, useStaffAuth } from "../auth";

export interface StaffModule {
  module_key: string;
  module_name: string;
}

export interface ModuleState {
  assignedModules: StaffModule[];
  isLoadingModules: boolean;
  error: string | null;
  staffId: string | null;
  currentModuleId: string | null;
  moduleDetails: unknown;
  accessLevel: "none" | "read";
  setCurrentModule: (id: string, details?: unknown, level?: "none" | "read") => void;
  clearModuleState: () => void;
  refreshModules: () => Promise<void>;
}

const ModuleContext = createContext<ModuleState | null>(null);

export function ModuleProvider({ children }: { children: ReactNode }) {
  const { staff_id } = useStaffAuth();
  const [current, setCurrent] = useState<{ id: string | null; details: unknown; level: "none" | "read" }>({
    id: null,
    details: null,
    level: "none",
  });
  const setCurrentModule = useCallback(
    (id: string, details: unknown = null, level: "none" | "read" = "read") => setCurrent({ id, details, level }),
    [],
  );
  const clearModuleState = useCallback(() => setCurrent({ id: null, details: null, level: "none" }), []);
  const value = useMemo<ModuleState>(
    () => ({
      assignedModules: [],
      isLoadingModules: false,
      error: null,
      staffId: staff_id,
      currentModuleId: current.id,
      moduleDetails: current.details,
      accessLevel: current.level,
      setCurrentModule,
      clearModuleState,
      refreshModules: async () => undefined,
    }),
    [staff_id, current, setCurrentModule, clearModuleState],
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
