// Records of the signed-in person, shared by the providers, guards and pages.
import type { Session, User } from "@supabase/supabase-js";

export type { Session, User };

export const OWNER_ROLES = ["owner", "business_owner", "super_admin", "admin"] as const;
export const isOwnerRole = (role: string | null | undefined): boolean =>
  !!role && (OWNER_ROLES as readonly string[]).includes(role);

export interface UserProfile {
  id: string;
  business_id: string | null;
  full_name: string | null;
  role: string;
  email?: string | null;
  phone?: string | null;
  is_active?: boolean | null;
  created_at?: string | null;
  updated_at?: string | null;
  avatar_url?: string | null;
  mfa_enabled?: boolean | null;
  phone_country_code?: string | null;
}

export interface Business {
  id: string;
  name: string;
  email?: string | null;
  setup_completed: boolean;
  currency?: string | null;
  timezone?: string | null;
  country?: string | null;
  category?: string | null;
  industry?: string | null;
  business_type?: string | null;
  settings?: Record<string, unknown> | null;
  [column: string]: unknown;
}

export interface StaffUser {
  id: string;
  business_id: string;
  store_id: string | null;
  staff_code: string | null;
  staff_name: string;
  role: string;
  password_changed: boolean;
  business_name: string | null;
  ca_allowed_modules?: string[] | null;
}
