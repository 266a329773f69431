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
export const ForgotPasswordPage = lazy(() => import("../pages/auth/ForgotPasswordPage"));
export const VerifyResetOtpPage = lazy(() => import("../pages/auth/VerifyResetOtpPage"));
export const ResetPasswordPage = lazy(() => import("../pages/auth/ResetPasswordPage"));
export const VerifyEmailPage = lazy(() => import("../pages/auth/VerifyEmailPage"));
export const SignupVerifyPage = lazy(() => import("../pages/auth/SignupVerifyPage"));
export const SignupConfirmPage = lazy(() => import("../pages/auth/SignupConfirmPage"));
export const AuthConfirmPage = lazy(() => import("../pages/auth/AuthConfirmPage"));
export const StaffLoginPage = lazy(() => import("../pages/auth/StaffLoginPage"));
export const StaffSetupPage = lazy(() => import("../pages/auth/StaffSetupPage"));
export const StaffPasswordChangePage = lazy(() => import("../pages/auth/StaffPasswordChangePage"));
export const OAuthCallbackPage = lazy(() => import("../pages/auth/OAuthCallbackPage"));
