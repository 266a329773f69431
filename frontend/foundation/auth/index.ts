export * from "./types";
export { AuthStateProvider, AuthStateContext, useAuthState, PROFILE_COLUMNS } from "./AuthStateProvider";
export type { AuthState, AuthResult } from "./AuthStateProvider";
export { StaffAuthProvider, StaffAuthContext, useStaffAuth, deriveStaffState } from "./StaffAuthProvider";
export type { StaffAuthState, StaffLoginResult, ClientBusiness } from "./StaffAuthProvider";
