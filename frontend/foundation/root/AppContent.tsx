// Everything inside the providers: the effective user, the initial gate, the head adjuster, the
// routes and the overlays that are always mounted.
import { useEffect, useMemo } from "react";
import { AuthOverlays, useAuthState, useStaffAuth } from "../auth";
import { BusinessTypeProvider, CurrencyProvider, TaxProvider } from "../business";
import {
  ChunkOfflineNotice,
  CookieConsentBanner,
  LoadingIndicator,
  RouteTracker,
  SuspenseBoundary,
  setReporterUser,
  useVisibility,
} from "../app";
import { Toaster } from "../ui/Toaster";
import { AppRoutes } from "../routes/AppRoutes";
import { EffectiveUserContext, type Effective } from "../routes/effectiveUser";
import { ThemeProvider, useTheme } from "./theme";

export const APP_TITLE = "Kelvora - Business Management";
const LOCKED_VIEWPORT = "width=device-width, initial-scale=1, maximum-scale=1, user-scalable=0, viewport-fit=cover";

export function useEffectiveIdentity(): Effective {
  const { user, profile } = useAuthState();
  const { staffUser, isLoggingOut } = useStaffAuth();
  return useMemo<Effective>(() => {
    if (user) return { user: { id: user.id, email: user.email ?? "" }, profile };
    if (staffUser)
      return {
        user: { id: staffUser.id, email: "" },
        profile: { id: staffUser.id, business_id: staffUser.business_id, role: staffUser.role, full_name: staffUser.staff_name },
      };
    if (isLoggingOut) return { user: { id: "logging-out", email: "" }, profile: null };
    return { user: null, profile: null };
  }, [user, profile, staffUser, isLoggingOut]);
}

function setMeta(name: string, content: string) {
  let el = document.head.querySelector<HTMLMetaElement>(`meta[name="${name}"]`);
  if (!el) {
    el = document.createElement("meta");
    el.name = name;
    document.head.appendChild(el);
  }
  el.content = content;
}

/** Locks the viewport for the app and keeps the theme colour in step with the theme. */
function HeadAdjuster() {
  const { dark } = useTheme();
  useEffect(() => setMeta("viewport", LOCKED_VIEWPORT), []);
  useEffect(() => setMeta("theme-color", dark ? "#0f172a" : "#ffffff"), [dark]);
  return null;
}

function FullScreenSpinner() {
  return (
    <div className="center-screen" role="status" aria-label="Loading">
      <div className="spinner" />
    </div>
  );
}

export function AppContent() {
  const auth = useAuthState();
  const staff = useStaffAuth();
  const { becameVisibleWithin } = useVisibility();
  const effective = useEffectiveIdentity();

  useEffect(() => {
    document.title = APP_TITLE;
  }, []);

  useEffect(() => {
    if (auth.user && auth.profile) setReporterUser(auth.user.id, auth.user.email ?? null, auth.profile.business_id);
  }, [auth.user, auth.profile]);

  const gate =
    !becameVisibleWithin(3000) &&
    ((!staff.staffUser && auth.loginLoading) || (!auth.user && !staff.staffUser && staff.loading));

  return (
    <ThemeProvider>
      {gate ? (
        <FullScreenSpinner />
      ) : (
        <EffectiveUserContext.Provider value={effective}>
          <BusinessTypeProvider>
            <TaxProvider>
              <CurrencyProvider>
                <LoadingIndicator />
                <RouteTracker />
                <HeadAdjuster />
                <SuspenseBoundary
                  name="Root Application"
                  fallback={
                    <div className="center-screen" role="status">
                      Loading Application...
                    </div>
                  }
                >
                  <AppRoutes />
                </SuspenseBoundary>
                <Toaster />
                <AuthOverlays />
                <CookieConsentBanner />
                <ChunkOfflineNotice />
              </CurrencyProvider>
            </TaxProvider>
          </BusinessTypeProvider>
        </EffectiveUserContext.Provider>
      )}
    </ThemeProvider>
  );
}
