// Application services shared by both entries: host detection, error capture and bug reports,
// chunk-load recovery, boundaries, app-wide providers and feature switches. The diagnostics pages
// (HealthPage, RecoveryPage) are page modules, loaded on first use straight from their files.
export { hostKind, isDesktopShell, isMobileWrapper, isNativeHost, isPublicPath, publicWebUrl, type HostKind } from "./host";
export { safePath, safeUrl } from "./safeUrl";
export { bugFingerprint, ensureTabSessionId, reportBug, SESSION_ID_KEY, type BugReportRecord } from "./bugReport";
export {
  captureCriticalException,
  captureException,
  clearReporterUser,
  initErrorReporter,
  redactEmails,
  scheduleErrorReporter,
  setReporterUser,
  type CaptureContext,
} from "./errorReporter";
export {
  CHUNK_OFFLINE_EVENT,
  CHUNK_RECOVER_KEY,
  installGlobalErrorListeners,
  isChunkLoadError,
  recoverFromChunkError,
} from "./chunkRecovery";
export { ChunkOfflineNotice, OfflineChunkCard } from "./OfflineChunkCard";
export {
  AppErrorBoundary,
  classifyAppError,
  SectionErrorBoundary,
  StaffPortalErrorBoundary,
  SuspenseBoundary,
  type AppErrorKind,
  type SectionFallback,
} from "./ErrorBoundaries";
export { useVisibility, VisibilityProvider, type VisibilityState } from "./visibility";
export { ConfirmProvider, useConfirm, type ConfirmFn, type ConfirmOptions } from "./confirm";
export { LoadingIndicator, LoadingStateProvider, useLoadingState, type LoadingState } from "./loadingState";
export { getSlowOperations, RouteTracker, SESSION_STATE_KEY } from "./RouteTracker";
export { CONSENT_EVENT, CONSENT_KEY, CookieConsentBanner, type CookieConsent } from "./CookieConsentBanner";
export {
  FEATURE_FLAGS_KEY,
  FeatureGuard,
  fetchFeatureFlags,
  isFeatureEnabled,
  useFeatureFlags,
  type FeatureFlagMap,
  type FeatureGuardProps,
} from "./featureFlags";
