// Second factor: trusted devices, the decision whether a code is due, and the age of the last code.
import { invokeFunction } from "./functions";

export const trustKey = (userId: string): string => `kelvora_mfa_trust::${userId}`;

export interface TrustPolicy {
  enabled: boolean;
  days: number;
}
export const DEFAULT_TRUST_POLICY: TrustPolicy = { enabled: true, days: 30 };

export interface TrustCheck {
  ok: boolean;
  /** "no_token", "error", or the reason the server gave. */
  reason?: string;
}

function readToken(userId: string): string | null {
  try {
    return localStorage.getItem(trustKey(userId));
  } catch {
    return null;
  }
}

function dropToken(userId: string): void {
  try {
    localStorage.removeItem(trustKey(userId));
  } catch {
    // storage unavailable: nothing stored either
  }
}

export async function checkTrustedDevice(userId: string): Promise<TrustCheck> {
  const token = readToken(userId);
  if (!token) return { ok: false, reason: "no_token" };
  try {
    const { data, error } = await invokeFunction<{ ok?: boolean; reason?: string }>("mfa-trusted-device", { action: "check", token });
    // No answer (offline, server down) says nothing about the token: keep it.
    if (error || !data) return { ok: false, reason: "error" };
    if (data.ok === true) return { ok: true };
    if (data.reason !== "disabled_by_policy") dropToken(userId);
    return { ok: false, reason: data.reason ?? "rejected" };
  } catch {
    return { ok: false, reason: "error" };
  }
}

export async function trustDevice(userId: string): Promise<boolean> {
  const { data } = await invokeFunction<{ ok?: boolean; token?: string }>("mfa-trusted-device", { action: "trust" });
  if (data?.ok && typeof data.token === "string" && data.token) {
    try {
      localStorage.setItem(trustKey(userId), data.token);
    } catch {
      return false;
    }
    return true;
  }
  return false;
}

export async function loadTrustPolicy(): Promise<TrustPolicy> {
  const { data, error } = await invokeFunction<{ enabled?: unknown; days?: unknown }>("mfa-trusted-device", { action: "policy" });
  if (error || !data) return DEFAULT_TRUST_POLICY;
  const days = Number(data.days);
  return {
    enabled: typeof data.enabled === "boolean" ? data.enabled : true,
    days: Number.isFinite(days) && days > 0 ? days : 30,
  };
}

export interface TrustedDevice {
  id: string;
  [field: string]: unknown;
}

export async function listTrustedDevices(userId: string): Promise<TrustedDevice[]> {
  const { data, error } = await invokeFunction<{ devices?: TrustedDevice[] }>("mfa-trusted-device", {
    action: "list",
    token: readToken(userId),
  });
  if (error) throw new Error(error.message);
  return Array.isArray(data?.devices) ? data!.devices! : [];
}

export async function revokeTrustedDevice(userId: string, deviceId: string): Promise<void> {
  const { data, error } = await invokeFunction<{ ok?: boolean; revoked_current?: boolean }>("mfa-trusted-device", {
    action: "revoke",
    device_id: deviceId,
    token: readToken(userId),
  });
  if (error) throw new Error(error.message);
  if (data?.revoked_current) dropToken(userId);
}

export async function revokeAllTrustedDevices(userId: string): Promise<void> {
  dropToken(userId);
  const { error } = await invokeFunction("mfa-trusted-device", { action: "revoke_all" });
  if (error) throw new Error(error.message);
}

export interface AssuranceLevel {
  currentLevel: string | null;
  nextLevel: string | null;
}

/** A code is due when the account has a second factor this session has not passed yet. */
export const secondFactorOutstanding = (aal: AssuranceLevel | null | undefined): boolean =>
  !!aal && aal.nextLevel === "aal2" && aal.currentLevel !== "aal2";

/** …unless this device is trusted. */
export const secondFactorDue = (aal: AssuranceLevel | null | undefined, trusted: boolean): boolean =>
  secondFactorOutstanding(aal) && !trusted;

/** The account has a second factor (enrolled and verified). */
export const hasSecondFactor = (aal: AssuranceLevel | null | undefined): boolean =>
  !!aal && (aal.nextLevel === "aal2" || aal.currentLevel === "aal2");

const MFA_METHODS = new Set(["totp", "mfa/totp", "phone", "mfa/phone", "webauthn", "mfa/webauthn"]);

function tokenClaims(accessToken: string): Record<string, unknown> | null {
  const part = accessToken.split(".")[1];
  if (!part) return null;
  try {
    const b64 = part.replace(/-/g, "+").replace(/_/g, "/").padEnd(Math.ceil(part.length / 4) * 4, "=");
    const parsed: unknown = JSON.parse(atob(b64));
    return parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** Seconds since 1970 of the latest second-factor method in the token's `amr` claims, or null. */
export function lastSecondFactorAt(accessToken: string | null | undefined): number | null {
  if (!accessToken) return null;
  const amr = tokenClaims(accessToken)?.amr;
  if (!Array.isArray(amr)) return null;
  let latest: number | null = null;
  for (const entry of amr) {
    const method = (entry as { method?: unknown })?.method;
    const at = Number((entry as { timestamp?: unknown })?.timestamp);
    if (typeof method === "string" && MFA_METHODS.has(method) && Number.isFinite(at)) latest = latest === null ? at : Math.max(latest, at);
  }
  return latest;
}

export const DEFAULT_STEP_UP_MAX_AGE = 900;

export function secondFactorFresh(accessToken: string | null | undefined, maxAgeSeconds: number, nowMs: number = Date.now()): boolean {
  const at = lastSecondFactorAt(accessToken);
  return at !== null && nowMs / 1000 - at <= maxAgeSeconds;
}

export const STEP_UP_REASONS = {
  payments: "Changing payment gateway settings needs a fresh code from your authenticator.",
  staff: "Changing a team member’s account or role needs a fresh code from your authenticator.",
  security: "Changing your organization’s security policy needs a fresh code from your authenticator.",
  email: "Changing the email on your account needs a fresh code from your authenticator.",
} as const;
export type StepUpReason = keyof typeof STEP_UP_REASONS;
export const DEFAULT_STEP_UP_TEXT = "This change needs a fresh code from your authenticator.";

export const stepUpText = (reason?: string | null): string =>
  reason && reason in STEP_UP_REASONS ? STEP_UP_REASONS[reason as StepUpReason] : DEFAULT_STEP_UP_TEXT;

export const STEP_UP_CANCELLED = "step_up_cancelled";
export const STEP_UP_SUPERSEDED = "step_up_superseded";
