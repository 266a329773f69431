// A staff session for this room's component tests, injected without the sign-in machinery.
import { deriveStaffState, type ClientBusiness, type StaffAuthState, type StaffUser } from "../auth";

export function staffState(user: Partial<StaffUser> | null, extra: Partial<StaffAuthState> = {}): StaffAuthState {
  const staffUser: StaffUser | null = user
    ? {
        id: "s1",
        business_id: "b1",
        store_id: null,
        staff_code: "STAFF-0001",
        staff_name: "Sam Staff",
        role: "cashier",
        password_changed: true,
        business_name: "Corner Shop",
        ...user,
      }
    : null;
  const noop = async () => undefined;
  const base = deriveStaffState(staffUser, {
    loading: false,
    isLoggingOut: false,
    isSwitchingClient: false,
    clientBusinesses: [] as ClientBusiness[],
    login: async () => ({ success: false }),
    logout: noop,
    requestLogout: noop,
    switchClient: noop,
    patchStaffUser: () => undefined,
    markPasswordChanged: () => undefined,
  });
  return { ...base, ...extra };
}
