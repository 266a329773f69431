// The staff portal frame and its routes: the staff dashboard and the modules assigned to the member.
import { Navigate, Route, Routes, useParams } from "react-router-dom";
import { useStaffAuth } from "../auth";
import { useModuleContext } from "../business";
import { StaffPortalErrorBoundary } from "../app";
import ModulePlaceholder from "./ModulePlaceholder";
import "./pages.css";

function StaffModule() {
  const { moduleId = "" } = useParams();
  if (moduleId === "dashboard") return <Navigate to="/staff/dashboard" replace />;
  return <ModulePlaceholder title={moduleId} />;
}

export default function StaffPortalLayout() {
  const { staff_name, business_name, requestLogout } = useStaffAuth();
  const { assignedModules } = useModuleContext();
  return (
    <StaffPortalErrorBoundary>
      <div className="staff-portal">
        <header className="shell-header">
          <strong>{business_name ?? "Kelvora"}</strong>
          <span className="muted" style={{ marginLeft: "auto" }}>
            {staff_name}
          </span>
          <button className="btn" onClick={() => void requestLogout()}>
            Sign out
          </button>
        </header>
        <div className="staff-body">
          <nav className="staff-nav" aria-label="Your Modules">
            <h2>Your Modules</h2>
            <a href="/staff/dashboard">Dashboard</a>
            {assignedModules.map((m) => (
              <a key={m.module_key} href={`/staff/modules/${m.module_key}`}>
                {m.module_name}
              </a>
            ))}
          </nav>
          <main className="staff-content">
            <Routes>
              <Route index element={<Navigate to="dashboard" replace />} />
              <Route path="dashboard" element={<ModulePlaceholder title="Staff Dashboard" />} />
              <Route path="modules/:moduleId/*" element={<StaffModule />} />
              <Route path="*" element={<Navigate to="/staff/dashboard" replace />} />
            </Routes>
          </main>
        </div>
      </div>
    </StaffPortalErrorBoundary>
  );
}
