export * from "./types";
export { AuthStateProvider, AuthStateContext, useAuthState, PROFILE_COLUMNS, UNVERIFIED_USER_KEY, loadProfileAndBusiness } from "./AuthStateProvider";
export type { AuthState, AuthResult, ProfileAndBusiness } from "./AuthStateProvider";
export {
  StaffAuthProvider,
  StaffAuthContext,
  useStaffAuth,
  deriveStaffState,
  StaffLogoutDialog,
  CA_ACTIVE_BUSINESS_KEY,
  STAFF_SESSION_KEY,
} from "./StaffAuthProvider";
export type { StaffAuthState, StaffLoginResult, ClientBusiness } from "./StaffAuthProvider";
export { AuthOverlays, TwoFactorDialog, MfaEnrollmentModal, MfaEnrollmentPanel, IdleSignOutDialog } from "./AuthDialogs";
export { CodeEntry, isCompleteCode, type CodeEntryProps } from "./CodeEntry";
export { registerAuthHooks, type AuthHooks } from "./hooks";
export { invokeFunction, failureText, type FunctionFailure, type FunctionResult } from "./functions";
export {
  checkTrustedDevice,
  trustDevice,
  loadTrustPolicy,
  listTrustedDevices,
  revokeTrustedDevice,
  revokeAllTrustedDevices,
  STEP_UP_REASONS,
  STEP_UP_CANCELLED,
  STEP_UP_SUPERSEDED,
  type StepUpReason,
  type TrustPolicy,
  type TrustedDevice,
} from "./mfa";
export { checkSessionOnMount } from "./session";
