// The staff portal frame and its routes: the staff dashboard, the member's modules, profile and
// preferences; for an accountant also the client switcher and banner.
import { lazy, useEffect } from "react";
import { NavLink, Navigate, Route, Routes, useLocation } from "react-router-dom";
import { useStaffAuth } from "../auth";
import { ProtectedModuleRoute, StoreSelector, staffModuleEntry, useClientAccess, useModuleContext, type StaffModule } from "../business";
import { StaffPortalErrorBoundary, SuspenseBoundary } from "../app";
import { ClientBanner } from "./staff/ClientBanner";
import { ClientSwitcher } from "./staff/ClientSwitcher";
import "./pages.css";

const ModuleHomePage = lazy(() => import("./staff/ModuleHomePage"));
const MyProfilePage = lazy(() => import("./staff/MyProfilePage"));
const PreferencesPage = lazy(() => import("./staff/PreferencesPage"));

/** The portal's module list: the dashboard first, then the assigned modules an accountant's client allows. */
export function portalModules(assigned: StaffModule[], caAllowed: string[] | null): StaffModule[] {
  const allowed = assigned.filter((m) => caAllowed === null || caAllowed.includes(m.id));
  const dashboard = allowed.find((m) => m.id === "dashboard") ?? staffModuleEntry("dashboard");
  return [dashboard, ...allowed.filter((m) => m.id !== "dashboard")];
}

function StaffDashboard({ modules }: { modules: StaffModule[] }) {
  const { staff_name } = useStaffAuth();
  const others = modules.filter((m) => m.id !== "dashboard");
  return (
    <section>
      <h1 style={{ marginTop: 0 }}>Staff Dashboard</h1>
      <p className="muted">Welcome{staff_name ? `, ${staff_name}` : ""}.</p>
      {others.length === 0 ? (
        <p className="muted">No modules are assigned to you yet. Ask your owner for access.</p>
      ) : (
        <div className="staff-module-grid">
          {others.map((m) => (
            <NavLink key={m.id} to={`/staff/modules/${m.id}`} className="card staff-module-card">
              <strong>{m.module_name}</strong>
              <span className="muted">{m.module_description}</span>
            </NavLink>
          ))}
        </div>
      )}
    </section>
  );
}

export default function StaffPortalLayout() {
  const { staff_name, business_id, business_name, isCA, caAllowedModules, switchClient, isSwitchingClient, requestLogout } = useStaffAuth();
  const { assignedModules, moduleDetails, currentModuleId, clearModuleState } = useModuleContext();
  const { clients } = useClientAccess();
  const location = useLocation();
  const modules = portalModules(assignedModules, isCA ? caAllowedModules : null);

  const onDashboard = location.pathname === "/staff/dashboard";
  useEffect(() => {
    if (onDashboard) clearModuleState();
  }, [onDashboard, clearModuleState]);

  const details = moduleDetails as Partial<StaffModule> | null;
  const title = currentModuleId && !onDashboard ? details?.module_name ?? staffModuleEntry(currentModuleId).module_name : "Dashboard";

  return (
    <StaffPortalErrorBoundary>
      <div className="staff-portal">
        <header className="shell-header">
          <strong>{business_name ?? "Kelvora"}</strong>
          <span className="staff-title">{title}</span>
          {isCA ? (
            <ClientSwitcher clients={clients} currentId={business_id} onSwitch={(id, name) => void switchClient(id, name)} />
          ) : (
            <StoreSelector />
          )}
          <span className="muted" style={{ marginLeft: "auto" }}>
            {staff_name}
          </span>
          <button className="btn" onClick={() => void requestLogout()}>
            Sign out
          </button>
        </header>
        {isCA && business_id && <ClientBanner businessId={business_id} businessName={business_name} />}
        {isSwitchingClient && (
          <div className="shell-banner" role="status">
            Switching client...
          </div>
        )}
        <div className="staff-body">
          <nav className="staff-nav" aria-label="Your Modules">
            <h2>Your Modules</h2>
            {modules.map((m) => (
              <NavLink key={m.id} to={m.id === "dashboard" ? "/staff/dashboard" : `/staff/modules/${m.id}`}>
                {m.module_name}
              </NavLink>
            ))}
            <h2>Account</h2>
            <NavLink to="/staff/profile">My Profile</NavLink>
            <NavLink to="/staff/preferences">Preferences</NavLink>
          </nav>
          <main className="staff-content">
            <SuspenseBoundary name="StaffPortal">
              <Routes>
                <Route index element={<Navigate to="dashboard" replace />} />
                <Route path="dashboard" element={<StaffDashboard modules={modules} />} />
                <Route
                  path="modules/:moduleId/*"
                  element={
                    <ProtectedModuleRoute>
                      <ModuleHomePage />
                    </ProtectedModuleRoute>
                  }
                />
                <Route path="profile" element={<MyProfilePage />} />
                <Route path="preferences" element={<PreferencesPage />} />
                <Route path="*" element={<Navigate to="/staff/dashboard" replace />} />
              </Routes>
            </SuspenseBoundary>
          </main>
        </div>
      </div>
    </StaffPortalErrorBoundary>
  );
}
