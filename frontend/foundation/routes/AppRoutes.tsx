// The route table of the main entry: which page each path shows and which guard stands before it.
import { useEffect, type ReactNode } from "react";
import { Navigate, Route, Routes, useLocation, useParams } from "react-router-dom";
import { useAuthState } from "../auth";
import { FeatureGuard, SuspenseBoundary } from "../app";
import { settings } from "../config";
import { ModuleRouteGuard } from "../business";
import { BusinessSetupGuard, OwnerOnlyGuard, PLATFORM_ADMIN_ROLE, RequireEffectiveUser, SignedInGuard, StaffRouteGuard } from "./guards";
import { useEffectiveUser } from "./effectiveUser";
import {
  AuthConfirmPage,
  AuthPage,
  Dashboard,
  DashboardHome,
  HealthPage,
  ModulePlaceholder,
  OnboardingPage,
  RecoveryPage,
  ForgotPasswordPage,
  OAuthCallbackPage,
  ResetPasswordPage,
  SignupConfirmPage,
  SignupVerifyPage,
  StaffLoginPage,
  StaffPasswordChangePage,
  StaffPortalLayout,
  StaffSetupPage,
  VerifyEmailPage,
  VerifyResetOtpPage,
} from "./pages";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

const page = (title: string) => <ModulePlaceholder title={title} />;

/** The signed-in shell around a page: effective user, signed-in and set-up guards, then the layout. */
function Shell({ children }: { children?: ReactNode }) {
  return (
    <RequireEffectiveUser>
      <SignedInGuard>
        <BusinessSetupGuard>
          <Dashboard>{children}</Dashboard>
        </BusinessSetupGuard>
      </SignedInGuard>
    </RequireEffectiveUser>
  );
}

/** A shell page: its own error boundary and a skeleton while its module loads. */
function Section({ name, children }: { name: string; children: ReactNode }) {
  return (
    <SuspenseBoundary name={name} fallback={<div className="card skeleton-card" aria-busy="true" />}>
      {children}
    </SuspenseBoundary>
  );
}

/** Inner routes of the signed-in shell: [path, title, module key]. */
export const SHELL_PAGES: Array<[string, string, string | null]> = [
  ["customers/*", "Customers", "customers"],
  ["inventory/*", "Inventory", "inventory"],
  ["invoices/*", "Invoices", "invoices"],
  ["purchases/*", "Purchases", "purchases"],
  ["manufacturing/*", "Manufacturing", "manufacturing"],
  ["expenses", "Expenses", "expenses"],
  ["help/*", "Help & Support", null],
  ["docs/*", "Documentation", null],
  ["credit-notes/*", "Credit Notes", "credit-notes"],
  ["accounting/*", "Accounting", "accounting"],
  ["tax/*", "Tax", "tax"],
  ["compliance/*", "Compliance", "compliance"],
  ["fixed-assets/*", "Assets", "assets"],
  ["ledger/*", "Ledger", "ledger"],
  ["challans/*", "Challans", "challans"],
  ["ageing/*", "AR Ageing", "ageing"],
  ["loyalty/*", "Loyalty", "loyalty"],
  ["tables/*", "Table Management", "tables"],
  ["dine-in/*", "Dine-in", "tables"],
  ["order-intake/*", "Takeaway / Online", "pos"],
  ["repairs/*", "Repairs", "pos"],
  ["kitchen/*", "Kitchen Orders (KOT)", "kitchen"],
  ["kitchen-board/*", "Order Board (screen)", "kitchen"],
  ["customer-display/*", "Customer Display", "pos"],
  ["recipes/*", "Recipe Costing", "recipes"],
  ["appointments/*", "Appointments", "appointments"],
  ["commission/*", "Staff Commission", "commission"],
  ["memberships/*", "Memberships", "memberships"],
  ["reservations/*", "Reservations", "reservations"],
  ["time-tracking/*", "Time Tracking", "time-tracking"],
  ["client-portal/*", "Client Portal", "client-portal"],
];

export function ShellRoutes() {
  return (
    <Routes>
      <Route index element={<Section name="Dashboard">{<DashboardHome />}</Section>} />
      <Route
        path="pos"
        element={
          <Section name="Point of Sale">
            <ModuleRouteGuard moduleKey="pos">
              <FeatureGuard flag="module_pos" title="Point of Sale">
                {page("Point of Sale")}
              </FeatureGuard>
            </ModuleRouteGuard>
          </Section>
        }
      />
      {SHELL_PAGES.map(([path, title, key]) => (
        <Route
          key={path}
          path={path}
          element={<Section name={title}>{key ? <ModuleRouteGuard moduleKey={key}>{page(title)}</ModuleRouteGuard> : page(title)}</Section>}
        />
      ))}
      <Route path="recurring" element={<Navigate to="/invoices/recurring" replace />} />
      <Route path="suppliers/*" element={<Navigate to="/purchases?tab=suppliers" replace />} />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}

/** "/auth": a signed-in person with no sign-up running goes home. */
function AuthRoute() {
  const { user } = useEffectiveUser();
  const { signupInProgress } = useAuthState();
  if (user && !signupInProgress) return <Navigate to="/" replace />;
  return <AuthPage />;
}

function SignedOutOnly({ children }: { children: ReactNode }) {
  const { user } = useEffectiveUser();
  return user ? <Navigate to="/" replace /> : <>{children}</>;
}

/** The public site's legal pages are full page loads, not routes of this application. */
function ExternalPage({ path }: { path: string }) {
  useEffect(() => {
    window.location.replace(`${settings.publicSiteUrl.replace(/\/+$/, "")}${path}`);
  }, [path]);
  return null;
}

/** The public, read-only document view; "new" and the edit form belong to the signed-in shell. */
function InvoiceDocumentRoute() {
  const { id = "" } = useParams();
  if (id === "new")
    return (
      <Shell>
        <Section name="Invoices">{page("Invoices")}</Section>
      </Shell>
    );
  if (!UUID.test(id)) return <Navigate to="/" replace />;
  return page("Invoice");
}

function StaffSection({ children }: { children: ReactNode }) {
  return (
    <SuspenseBoundary
      name="StaffRoutes"
      fallback={
        <div className="card" role="status">
          Loading content...
        </div>
      }
    >
      {children}
    </SuspenseBoundary>
  );
}

export function AppRoutes() {
  const location = useLocation();
  return (
    <Routes location={location}>
      <Route path="/auth" element={<AuthRoute />} />
      <Route path="/auth/forgot-password" element={<ForgotPasswordPage />} />
      <Route path="/auth/verify-otp" element={<VerifyResetOtpPage />} />
      <Route path="/auth/reset-password" element={<ResetPasswordPage />} />
      <Route path="/verify-email" element={<SignedOutOnly><VerifyEmailPage /></SignedOutOnly>} />
      <Route path="/signup/verify" element={<SignupVerifyPage />} />
      <Route path="/signup/confirm" element={<SignedOutOnly><SignupConfirmPage /></SignedOutOnly>} />
      <Route path="/auth/confirm" element={<AuthConfirmPage />} />
      <Route path="/staff/login" element={<StaffLoginPage />} />
      <Route path="/staff/setup" element={<StaffSetupPage />} />
      <Route path="/staff-login" element={<Navigate to="/staff/login" replace />} />
      <Route
        path="/staff/password-change"
        element={<StaffRouteGuard passwordChangeMode><StaffPasswordChangePage /></StaffRouteGuard>}
      />
      <Route path="/staff" element={<StaffRouteGuard><Navigate to="/staff/dashboard" replace /></StaffRouteGuard>} />
      <Route
        path="/staff/*"
        element={
          <StaffRouteGuard>
            <StaffSection>
              <StaffPortalLayout />
            </StaffSection>
          </StaffRouteGuard>
        }
      />
      <Route path="/shop/thanks" element={page("Thank you")} />
      <Route
        path="/shop/:token"
        element={<FeatureGuard flag="module_self_checkout" title="Self-checkout" variant="public">{page("Self-checkout")}</FeatureGuard>}
      />
      <Route
        path="/kiosk"
        element={<FeatureGuard flag="module_self_checkout" title="Self-checkout" variant="public">{page("Self-checkout")}</FeatureGuard>}
      />
      <Route
        path="/kiosk/:token"
        element={<FeatureGuard flag="module_self_checkout" title="Self-checkout" variant="public">{page("Self-checkout")}</FeatureGuard>}
      />
      <Route path="/display" element={page("Customer Display")} />
      <Route path="/invoice/:id/pay" element={page("Pay Invoice")} />
      <Route path="/pl/:slug" element={page("Payment Link")} />
      <Route path="/pay/:reference" element={page("Payment Status")} />
      <Route path="/book/:token" element={page("Book an Appointment")} />
      <Route path="/invoices/:id" element={<InvoiceDocumentRoute />} />
      <Route
        path="/invoices/:id/edit"
        element={
          <Shell>
            <Section name="Invoices">{page("Invoices")}</Section>
          </Shell>
        }
      />
      <Route path="/orders/:id" element={page("Order")} />
      <Route path="/portal/login" element={page("Customer Portal")} />
      <Route path="/portal/*" element={page("Customer Portal")} />
      <Route path="/affiliate" element={<Navigate to="/affiliate/dashboard" replace />} />
      <Route path="/affiliate/*" element={page("Affiliate Programme")} />
      <Route path="/recovery" element={<RecoveryPage />} />
      <Route path="/oauth/callback" element={<OAuthCallbackPage />} />
      <Route path="/health" element={<HealthPage />} />
      <Route path="/privacy-policy" element={<ExternalPage path="/privacy-policy" />} />
      <Route path="/privacy" element={<ExternalPage path="/privacy-policy" />} />
      <Route path="/terms" element={<ExternalPage path="/terms" />} />
      <Route path="/cookie-policy" element={<ExternalPage path="/cookie-policy" />} />
      <Route
        path="/onboarding"
        element={
          <RequireEffectiveUser>
            <SignedInGuard>
              <BusinessSetupGuard>
                <OnboardingPage />
              </BusinessSetupGuard>
            </SignedInGuard>
          </RequireEffectiveUser>
        }
      />
      <Route
        path="/admin/super-admin/*"
        element={
          <RequireEffectiveUser>
            <SignedInGuard>
              <OwnerOnlyGuard roles={[PLATFORM_ADMIN_ROLE]}>{page("Platform Administration")}</OwnerOnlyGuard>
            </SignedInGuard>
          </RequireEffectiveUser>
        }
      />
      <Route path="/admin/bugs" element={<Navigate to="/admin/super-admin/bugs" replace />} />
      <Route path="/admin/email-management" element={<Navigate to="/admin/super-admin/email" replace />} />
      <Route path="/admin/chat" element={<Navigate to="/admin/super-admin/chat" replace />} />
      <Route path="/profile" element={<Navigate to="/settings" replace />} />
      <Route path="/settings/profile" element={<Navigate to="/settings" replace />} />
      {(
        [
          ["/team", "Team & Staff"],
          ["/integrations", "Integrations"],
          ["/settings/currency", "Currency"],
          ["/settings/phone", "Phone Number"],
          ["/settings/data", "Data Management"],
          ["/settings/*", "Settings"],
        ] as const
      ).map(([path, title]) => (
        <Route
          key={path}
          path={path}
          element={
            <Shell>
              <OwnerOnlyGuard>
                <Section name={title}>{page(title)}</Section>
              </OwnerOnlyGuard>
            </Shell>
          }
        />
      ))}
      <Route path="/invoices/recurring" element={<Shell><Section name="Recurring Invoices">{page("Recurring Invoices")}</Section></Shell>} />
      <Route path="/sales-orders/*" element={<Shell><Section name="Sales Orders">{page("Sales Orders")}</Section></Shell>} />
      <Route path="/reports/*" element={<Shell><Section name="Reports & Insights">{page("Reports & Insights")}</Section></Shell>} />
      <Route
        path="/payments/*"
        element={
          <Shell>
            <FeatureGuard flag="module_payments" title="Payments">
              <Section name="Payments">{page("Payments")}</Section>
            </FeatureGuard>
          </Shell>
        }
      />
      <Route path="/*" element={<Shell />} />
    </Routes>
  );
}
