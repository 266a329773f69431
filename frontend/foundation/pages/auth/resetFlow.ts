// The password reset's stored progress and its mail step, shared by its three pages.
import { supabase } from "../../data/client";
import { failureText, invokeFunction } from "../../auth/functions";
import { auditResetStep } from "./services";

export const RESET_KEYS = {
  pending: "reset_email_pending",
  email: "reset_email",
  token: "reset_token",
  verifiedAt: "reset_verified_at",
} as const;

export const RESET_WINDOW_MS = 5 * 60_000;

export const readReset = (key: keyof typeof RESET_KEYS): string | null => {
  try {
    return sessionStorage.getItem(RESET_KEYS[key]);
  } catch {
    return null;
  }
};

/** Asks for a reset code. Resolves the text to show on failure, or null once the mail is on its way. */
export async function sendResetCode(email: string, captchaToken?: string | null): Promise<string | null> {
  try {
    const { data: check, error: checkError } = await supabase.rpc("check_email_for_reset", { p_email: email });
    const refusal = (check as { error?: unknown } | null)?.error ?? checkError?.message;
    if (typeof refusal === "string" && /too many/i.test(refusal)) return refusal;
  } catch {
    // the mail step decides
  }
  const local = email.split("@")[0]?.trim();
  const { data, error } = await invokeFunction<{ success?: boolean; error?: string }>("send-otp-email", {
    email,
    user_name: local || "there",
    ...(captchaToken ? { captcha_token: captchaToken } : {}),
  });
  const problem = error
    ? failureText(error, "Email service is temporarily unavailable. Please try again later.")
    : data?.success === false || data?.error
      ? data.error ?? "Email service is temporarily unavailable. Please try again later."
      : null;
  void auditResetStep(problem ? "password_reset_otp_failed" : "password_reset_otp_sent", problem ? "failed" : "success");
  return problem;
}
