// The user and profile the routes work with: the owner's, or one built from the staff session,
// or a placeholder while a staff logout runs.
import { createContext, useContext } from "react";

export interface EffectiveUser {
  id: string;
  email: string;
}
export interface EffectiveProfile {
  id: string;
  business_id: string | null;
  role: string;
  full_name: string | null;
}
export interface Effective {
  user: EffectiveUser | null;
  profile: EffectiveProfile | null;
}

export const EffectiveUserContext = createContext<Effective>({ user: null, profile: null });
export const useEffectiveUser = () => useContext(EffectiveUserContext);
