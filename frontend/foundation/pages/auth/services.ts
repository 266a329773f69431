// Back-end steps shared by the sign-up, verification and reset pages.
import { supabase } from "../../data/client";
import { invokeFunction, failureText } from "../../auth/functions";
import { sleep } from "./codeState";

export interface CodeCheck {
  valid: boolean;
  /** The server's reason, or the page-side text for a malformed code or an unreachable service. */
  error: string | null;
  /** The service could not be asked: not an attempt with a wrong code. */
  serviceError: boolean;
  /** Proof of the verified code, when the server hands one out for the confirmation step. */
  proof: string | null;
  /** The account of the address, when the server names it. */
  userId?: string | null;
}

/** Checks a sign-up code with the server. */
export async function verifySignupCode(email: string, code: string): Promise<CodeCheck> {
  if (!/^\d{6}$/.test(code)) return { valid: false, error: "OTP must be exactly 6 digits.", serviceError: true, proof: null };
  const { data, error } = await invokeFunction<{ valid?: boolean; error?: string; token?: string; verification_token?: string; user_id?: string }>(
    "verify-signup-otp",
    { email, code },
  );
  if (error) {
    // A refusal answered with a failure status still carries the server's reason.
    const own = error.body?.error;
    if (typeof own === "string" && own) return { valid: false, error: own, serviceError: false, proof: null };
    return { valid: false, error: "Verification service error. Please try again.", serviceError: true, proof: null };
  }
  if (data?.valid === true)
    return { valid: true, error: null, serviceError: false, proof: data.verification_token ?? data.token ?? null, userId: data.user_id ?? null };
  return { valid: false, error: data?.error ?? null, serviceError: false, proof: null };
}

/**
 * Marks an address verified after a valid code: the profile becomes active and the authentication
 * record confirmed. The confirmation is tried three times (2 s, then 4 s apart).
 */
export async function markAddressVerified(
  email: string,
  proof: string | null,
  wait: (ms: number) => Promise<void> = sleep,
  knownUserId: string | null = null,
): Promise<{ ok: boolean; error: string | null }> {
  let userId: string | null = knownUserId;
  try {
    const { data } = await supabase.from("user_profiles").update({ is_active: true }).eq("email", email).select("id");
    userId = (Array.isArray(data) ? (data[0] as { id?: string } | undefined)?.id : null) ?? userId;
  } catch {
    // the server function activates the profile as well
  }
  const body = JSON.stringify({ email, userId, ...(proof ? { verification_token: proof } : {}) });
  let last = "";
  for (let attempt = 0; attempt < 3; attempt++) {
    if (attempt > 0) await wait(attempt === 1 ? 2000 : 4000);
    const { data, error } = await invokeFunction<{ error?: string }>("confirm-user-email", body);
    const problem = error ? failureText(error, "Could not confirm the address.") : data?.error ?? null;
    if (!problem) return { ok: true, error: null };
    last = problem;
  }
  console.error("[confirm-user-email]", last);
  return { ok: false, error: last };
}

export async function sendSignupCode(email: string): Promise<{ ok: boolean; error: string | null }> {
  const { data, error } = await invokeFunction<{ success?: boolean; error?: string }>("send-signup-otp", { email });
  if (error) return { ok: false, error: failureText(error, "Failed to send email. Please try again later.") };
  if (data?.error || data?.success === false) return { ok: false, error: data.error ?? "Failed to send email. Please try again later." };
  return { ok: true, error: null };
}

export type AuditStatus = "success" | "failed" | "pending";

/** An audit row of a reset step, written only when somebody is signed in; failures are logged. */
export async function auditResetStep(action: string, status: AuditStatus, details: Record<string, unknown> = {}): Promise<void> {
  try {
    const { data } = await supabase.auth.getSession();
    const session = data.session;
    if (!session) return;
    const { error } = await supabase.rpc("insert_audit_log", {
      p_action: action,
      p_business_id: null,
      p_details: { ...details, status, timestamp: new Date().toISOString() },
      p_resource: "otp_codes",
      p_resource_id: null,
      p_user_id: session.user.id,
    });
    if (error) console.error("[audit]", error.message);
  } catch (e) {
    console.error("[audit]", e);
  }
}

/** Records a referral of a new sign-up, when a referral code was seen. */
export async function recordSignupReferral(email: string): Promise<void> {
  let code: string | null = null;
  try {
    code = sessionStorage.getItem("affiliate_ref");
  } catch {
    return;
  }
  if (!code) return;
  try {
    const { data: affiliate, error } = await supabase
      .from("affiliates")
      .select("id")
      .eq("referral_code", code)
      .eq("status", "active")
      .maybeSingle<{ id: string }>();
    if (error) throw error;
    if (affiliate) {
      const { error: insertError } = await supabase.from("affiliate_referrals").insert({
        affiliate_id: affiliate.id,
        referral_code: code,
        referred_email: email,
        status: "signed_up",
        signed_up_at: new Date().toISOString(),
        mrr: null,
      });
      if (insertError) throw insertError;
    }
    sessionStorage.removeItem("affiliate_ref");
  } catch (e) {
    console.error("[Affiliate] Failed to record referral:", e);
  }
}
