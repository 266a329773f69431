// A module inside the staff portal: the module of the URL, with the staff member's profile.
import { createContext, useContext, useMemo, type ReactNode } from "react";
import { Navigate, useParams } from "react-router-dom";
import { useStaffAuth, type StaffAuthState } from "../../auth";
import { moduleDisplayName } from "../../business";
import { FeatureGuard, SectionErrorBoundary, SuspenseBoundary } from "../../app";
import ModulePlaceholder from "../ModulePlaceholder";

/** The user profile a module page receives in the staff portal. */
export interface StaffModuleProfile {
  id: string;
  business_id: string;
  store_id: string | null;
  role: string;
  full_name: string;
  is_read_only: boolean;
}

export const STAFF_PORTAL_MODULES = [
  "pos", "invoices", "payments", "customers", "inventory", "reports", "expenses", "purchases", "accounting", "ledger", "tax", "manufacturing",
];
const FEATURE_FLAGS: Record<string, string> = { pos: "module_pos", payments: "module_payments" };

export function staffModuleProfile(staff: Pick<StaffAuthState, "staffUser">): StaffModuleProfile | null {
  const s = staff.staffUser;
  if (!s) return null;
  return { id: s.id, business_id: s.business_id, store_id: s.store_id, role: s.role, full_name: s.staff_name, is_read_only: s.role === "ca" };
}

const StaffModuleProfileContext = createContext<StaffModuleProfile | null>(null);
export const useStaffModuleProfile = () => useContext(StaffModuleProfileContext);

export default function ModuleHomePage() {
  const { moduleId = "" } = useParams();
  const staff = useStaffAuth();
  const profile = useMemo(() => staffModuleProfile(staff), [staff.staffUser]); // eslint-disable-line react-hooks/exhaustive-deps
  if (moduleId === "dashboard") return <Navigate to="/staff/dashboard" replace />;
  if (!STAFF_PORTAL_MODULES.includes(moduleId))
    return (
      <section className="card" role="status">
        <p className="muted">Module not available.</p>
      </section>
    );
  const title = moduleDisplayName(moduleId);
  let page: ReactNode = <ModulePlaceholder title={title} />;
  const flag = FEATURE_FLAGS[moduleId];
  if (flag)
    page = (
      <FeatureGuard flag={flag} title={title}>
        {page}
      </FeatureGuard>
    );
  return (
    <StaffModuleProfileContext.Provider value={profile}>
      <SectionErrorBoundary name={`StaffModule-${moduleId}`}>
        <SuspenseBoundary name={`StaffModule-${moduleId}`}>{page}</SuspenseBoundary>
      </SectionErrorBoundary>
    </StaffModuleProfileContext.Provider>
  );
}
