// The staff portal's guard of one module's pages: the back end is asked whether the signed-in
// staff member (or accountant, for the current client) may open the module.
import { useEffect, useState, type ReactNode } from "react";
import { Navigate, useLocation, useParams } from "react-router-dom";
import { useStaffAuth } from "../auth";
import { moduleDisplayName, staffModuleEntry, useModuleContext, verifyModuleAccess } from "./ModuleProvider";

export const VERIFY_RETRY_MS = 600;

type Check = { key: string; state: "checking" } | { key: string; state: "allowed" } | { key: string; state: "denied"; failed: boolean };

async function verifyWithRetry(staffId: string, moduleId: string, businessId: string | null): Promise<{ allowed: boolean; failed: boolean }> {
  for (let attempt = 0; ; attempt++) {
    try {
      return { allowed: await verifyModuleAccess(staffId, moduleId, businessId), failed: false };
    } catch (e) {
      if (attempt >= 1) {
        console.error("[ModuleAccessVerification] verifyModuleAccess failed after retries:", e);
        return { allowed: false, failed: true };
      }
      await new Promise((r) => setTimeout(r, VERIFY_RETRY_MS));
    }
  }
}

function Verifying() {
  return (
    <div className="center-screen" role="status">
      <div className="spinner" aria-hidden />
      <p className="muted" style={{ marginLeft: 12 }}>
        Verifying module access...
      </p>
    </div>
  );
}

export function ProtectedModuleRoute({ children }: { children: ReactNode }) {
  const { moduleId = "" } = useParams();
  const location = useLocation();
  const { staffUser, staff_id, business_id, loading } = useStaffAuth();
  const { assignedModules, setCurrentModule } = useModuleContext();
  const [check, setCheck] = useState<Check | null>(null);
  const key = `${staff_id ?? ""}|${business_id ?? ""}|${moduleId}`;

  useEffect(() => {
    if (!staff_id || !moduleId) return;
    let alive = true;
    setCheck({ key, state: "checking" });
    void verifyWithRetry(staff_id, moduleId, business_id).then(({ allowed, failed }) => {
      if (!alive) return;
      setCheck(allowed ? { key, state: "allowed" } : { key, state: "denied", failed });
    });
    return () => {
      alive = false;
    };
  }, [key, staff_id, moduleId, business_id]);

  const allowed = check?.key === key && check.state === "allowed";
  useEffect(() => {
    if (!allowed) return;
    setCurrentModule(moduleId, assignedModules.find((m) => m.id === moduleId) ?? staffModuleEntry(moduleId), "read");
  }, [allowed, moduleId, assignedModules, setCurrentModule]);

  if (loading) return <Verifying />;
  if (!staffUser) return <Navigate to="/staff/login" replace state={{ from: location }} />;
  if (!moduleId) return <Navigate to="/staff/dashboard" replace />;
  if (!check || check.key !== key || check.state === "checking") return <Verifying />;
  if (check.state === "denied")
    return (
      <section className="card module-denied" role="alert" style={{ maxWidth: 520 }}>
        <h1 style={{ marginTop: 0 }}>Access Denied</h1>
        <p className="muted">
          {check.failed ? "Failed to verify access permissions." : `You do not have permission to access the ${moduleDisplayName(moduleId)} module.`}
        </p>
        <a className="btn btn-primary" href="/staff/dashboard">
          Return to Dashboard
        </a>
      </section>
    );
  return <>{children}</>;
}
