// Work the session providers hand to the rooms that own it: the first business of a new owner,
// the business time zone, the offline warm-up record. Those rooms register here at start-up;
// until they do, the defaults keep the session working without them.
import type { Business, UserProfile } from "./types";

export interface AuthHooks {
  /** Creates and links the first business of an owner; null when it could not be made. */
  autoCreateBusiness: (profile: UserProfile, userId: string) => Promise<Business | null>;
  /** Forgets the business time zone at sign-out. */
  resetBusinessTimeZone: () => void;
  /** Forgets the offline warm-up record at sign-out. */
  forgetOfflineWarmup: () => void;
}

const defaults: AuthHooks = {
  autoCreateBusiness: async () => null,
  resetBusinessTimeZone: () => undefined,
  forgetOfflineWarmup: () => undefined,
};

export const authHooks: AuthHooks = { ...defaults };

export function registerAuthHooks(hooks: Partial<AuthHooks>): () => void {
  const before = { ...authHooks };
  Object.assign(authHooks, hooks);
  return () => {
    Object.assign(authHooks, before);
  };
}
