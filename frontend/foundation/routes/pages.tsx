// Page modules, each loaded on first use.
import { lazy, type ComponentType } from "react";

export const ModulePlaceholder = lazy(() => import("../pages/ModulePlaceholder"));
export const AuthPage = lazy(() => import("../pages/AuthPage"));
export const OnboardingPage = lazy(() => import("../pages/OnboardingPage"));
export const StaffPortalLayout = lazy(() => import("../pages/StaffPortal"));
export const Dashboard = lazy(() => import("../shell/Dashboard"));
export const DashboardHome = lazy(() => import("../shell/DashboardHome"));
export const HealthPage = lazy(() => import("../app/HealthPage").then((m) => ({ default: m.HealthPage as ComponentType })));
export const RecoveryPage = lazy(() =>
  import("../app/RecoveryPage").then((m) => ({ default: m.RecoveryPage as ComponentType })),
);
