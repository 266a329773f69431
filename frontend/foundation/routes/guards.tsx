// Route guards: who may see which page, and where everybody else is sent.
import { Suspense, type ReactNode } from "react";
import { Navigate, useLocation } from "react-router-dom";
import { useAuthState, useStaffAuth } from "../auth";
import { useEffectiveUser } from "./effectiveUser";
import { OnboardingPage } from "./pages";

export const PLATFORM_ADMIN_ROLE = "super_admin";
const OWNER_GUARD_ROLES = ["owner", "business_owner", "super_admin"];

function FullScreenMessage({ text }: { text: string }) {
  return (
    <div className="center-screen" role="status">
      <div className="spinner" aria-hidden />
      <p className="muted" style={{ marginLeft: 12 }}>
        {text}
      </p>
    </div>
  );
}

/** Only with an effective user; everybody else goes to the sign-in page. */
export function RequireEffectiveUser({ children }: { children: ReactNode }) {
  const { user } = useEffectiveUser();
  const location = useLocation();
  if (!user) return <Navigate to="/auth" replace state={{ from: location }} />;
  return <>{children}</>;
}

export function SignedInGuard({ children }: { children: ReactNode }) {
  const { staffUser, isLoggingOut } = useStaffAuth();
  const { user, session, loginLoading } = useAuthState();
  const location = useLocation();
  if (staffUser) {
    if (location.pathname.startsWith("/staff")) return <>{children}</>;
    return <Navigate to="/staff/dashboard" replace />;
  }
  if (isLoggingOut || loginLoading) return <>{children}</>;
  if (!user || !session) {
    const to = location.pathname.startsWith("/staff") ? "/staff/login" : "/auth";
    return <Navigate to={to} replace state={{ from: location }} />;
  }
  return <>{children}</>;
}

export function BusinessSetupGuard({ children }: { children: ReactNode }) {
  const { staffUser, isLoggingOut } = useStaffAuth();
  const { user, loginLoading, backgroundLoading, profile, business } = useAuthState();
  const location = useLocation();
  if (staffUser) return <>{children}</>;
  if (isLoggingOut || loginLoading) return <FullScreenMessage text="Verifying business setup..." />;
  if (!user) return <Navigate to="/auth" replace state={{ from: location }} />;
  if (profile?.role === PLATFORM_ADMIN_ROLE) return <>{children}</>;
  if (backgroundLoading && (!profile || !business)) return <FullScreenMessage text="Verifying business setup..." />;
  if (business && business.setup_completed === true) return <>{children}</>;
  return (
    <Suspense fallback={<FullScreenMessage text="Loading setup..." />}>
      <OnboardingPage />
    </Suspense>
  );
}

function OwnerOnlyNotice({ text, button, to }: { text: string; button: string; to: string }) {
  return (
    <div className="center-screen">
      <div className="card" style={{ maxWidth: 460, textAlign: "center" }}>
        <h1 style={{ fontSize: 22, marginTop: 0 }}>Owner Access Only</h1>
        <p className="muted">{text}</p>
        <a className="btn btn-primary" href={to} style={{ textDecoration: "none", display: "inline-block" }}>
          {button}
        </a>
      </div>
    </div>
  );
}

/**
 * Owner-only sections. Platform administration passes `roles={["super_admin"]}`: business owners
 * run their own business, not the platform.
 */
export function OwnerOnlyGuard({ children, roles = OWNER_GUARD_ROLES }: { children: ReactNode; roles?: string[] }) {
  const { staffUser } = useStaffAuth();
  const { profile } = useEffectiveUser();
  if (staffUser)
    return (
      <OwnerOnlyNotice
        text="This section is restricted to the business owner. Please contact your owner if you need access to this area."
        button="Return to Staff Dashboard"
        to="/staff/dashboard"
      />
    );
  if (!profile || !roles.includes(profile.role))
    return (
      <OwnerOnlyNotice
        text="This section is restricted to the business owner. Contact your owner if you need access."
        button="Go to Dashboard"
        to="/"
      />
    );
  return <>{children}</>;
}

export function StaffRouteGuard({ children, passwordChangeMode = false }: { children: ReactNode; passwordChangeMode?: boolean }) {
  const { staffUser, loading } = useStaffAuth();
  const location = useLocation();
  if (loading)
    return (
      <div className="center-screen" role="status">
        <div className="spinner" aria-label="Loading" />
      </div>
    );
  if (!staffUser) return <Navigate to="/staff/login" replace state={{ from: location }} />;
  if (!passwordChangeMode && !staffUser.password_changed && location.pathname !== "/staff/password-change")
    return <Navigate to="/staff/password-change" replace />;
  if (passwordChangeMode && staffUser.password_changed) return <Navigate to="/staff/dashboard" replace />;
  return <>{children}</>;
}
