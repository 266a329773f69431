// The business record: the first business of a new owner, its defaults, its security policy.
import { supabase } from "../data/client";
import { invokeFunction } from "../auth/functions";
import type { Business, UserProfile } from "../auth/types";
import { browserTimeZone } from "../time";

export const REFERRAL_COOKIE = "kelvora_ref";
export const REFERRAL_SESSION_KEY = "affiliate_ref";

/** Seeds what a business needs to start (idempotent on the server). Never throws. */
export async function seedBusinessDefaults(businessId: string): Promise<void> {
  try {
    const { error } = await supabase.rpc("seed_business_defaults", { p_business_id: businessId });
    if (error) console.error("[seedBusinessDefaults]", error);
  } catch (e) {
    console.error("[seedBusinessDefaults]", e);
  }
}

/** The referral code a visitor arrived with: the cookie, else this tab's stored code. */
export function readReferralCode(): string | null {
  try {
    for (const part of document.cookie.split(";")) {
      const [name, ...rest] = part.split("=");
      if (name.trim() !== REFERRAL_COOKIE) continue;
      let value = rest.join("=");
      try {
        value = decodeURIComponent(value);
      } catch {
        // keep it as written
      }
      if (value.trim()) return value.trim();
    }
  } catch {
    // no cookies here
  }
  try {
    const stored = sessionStorage.getItem(REFERRAL_SESSION_KEY)?.trim();
    return stored || null;
  } catch {
    return null;
  }
}

/**
 * Creates the first business of a new owner and links the profile to it (the given profile
 * object included, so the loader hands on a linked profile). Null when it could not be made:
 * the owner then lands on onboarding.
 */
export async function autoCreateBusiness(profile: UserProfile, userId: string): Promise<Business | null> {
  try {
    const { data, error } = await supabase
      .from("businesses")
      .insert({
        name: "My Business",
        email: profile.email ?? null,
        setup_completed: false,
        created_by: userId,
        timezone: browserTimeZone() ?? "UTC",
      })
      .select("*")
      .single<Business>();
    if (error) throw error;
    if (!data?.id) throw new Error("the new business was not returned");
    const link = await supabase.from("user_profiles").update({ business_id: data.id }).eq("id", userId);
    if (link.error) throw link.error;
    profile.business_id = data.id;

    void seedBusinessDefaults(data.id);
    const code = readReferralCode();
    if (code) {
      void invokeFunction("attribute-referral", { business_id: data.id, referral_code: code }).then(
        ({ error: failure }) => failure && console.error("[attribute-referral]", failure.message),
        (e: unknown) => console.error("[attribute-referral]", e),
      );
    }
    return data;
  } catch (e) {
    console.error("Auto-create business failed:", e);
    return null;
  }
}

export type SecurityPolicy = Record<string, unknown>;

export async function getSecurityPolicy(businessId: string | null | undefined): Promise<SecurityPolicy | null> {
  if (!businessId) throw new Error("businessId required");
  const { data, error } = await supabase.from("security_policies").select("*").eq("business_id", businessId).maybeSingle();
  if (error) throw error;
  return (data as SecurityPolicy | null) ?? null;
}

export async function saveSecurityPolicy(businessId: string | null | undefined, fields: SecurityPolicy): Promise<SecurityPolicy | null> {
  if (!businessId) throw new Error("businessId required");
  const row = { ...fields, business_id: businessId, updated_at: new Date().toISOString() };
  const { data, error } = await supabase.from("security_policies").upsert(row, { onConflict: "business_id" }).select("*").maybeSingle();
  if (error) throw error;
  return (data as SecurityPolicy | null) ?? null;
}
