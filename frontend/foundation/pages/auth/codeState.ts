// Device-side counters of the code pages: the attempt lock-out of "/verify-email", the resend limits
// of the sign-up code and of the confirmation mail. The server enforces its own limits; these keep
// a visitor from hammering it and tell them why.

export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const isValidEmail = (email: string): boolean => EMAIL_PATTERN.test(email.trim());

export const MAX_CODE_ATTEMPTS = 5;
export const LOCK_MS = 15 * 60_000;
const HOUR_MS = 3_600_000;

function readJson<T>(key: string): T | null {
  try {
    const raw = localStorage.getItem(key);
    return raw ? (JSON.parse(raw) as T) : null;
  } catch {
    return null;
  }
}

function writeJson(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage unavailable: the counters last as long as the page
  }
}

/** "j**@e****.com": first character, up to 2 stars, "@", first domain character, up to 4 stars, suffix. */
export function maskEmail(email: string): string {
  const [local = "", domain = ""] = email.trim().split("@");
  const dot = domain.lastIndexOf(".");
  const name = dot > 0 ? domain.slice(0, dot) : domain;
  const suffix = dot > 0 ? domain.slice(dot) : "";
  const stars = (s: string, max: number) => "*".repeat(Math.min(max, Math.max(0, s.length - 1)));
  return `${local.slice(0, 1)}${stars(local, 2)}@${name.slice(0, 1)}${stars(name, 4)}${suffix}`;
}

export interface OtpState {
  status: "pending" | "verified" | "locked";
  attempts: number;
  resends: number;
  lockedUntil: number | null;
  updatedAt: number;
}

export const otpStateKey = (email: string) => `otp_state_ext_${email}`;

const fresh = (now: number): OtpState => ({ status: "pending", attempts: 0, resends: 0, lockedUntil: null, updatedAt: now });

/** The attempt state of an address; a lock whose time has passed is lifted (and stored so). */
export function readOtpState(email: string, now: number = Date.now()): OtpState {
  const stored = readJson<Partial<OtpState>>(otpStateKey(email));
  if (!stored) return fresh(now);
  const state: OtpState = {
    status: stored.status === "locked" || stored.status === "verified" ? stored.status : "pending",
    attempts: Number(stored.attempts) || 0,
    resends: Number(stored.resends) || 0,
    lockedUntil: typeof stored.lockedUntil === "number" ? stored.lockedUntil : null,
    updatedAt: Number(stored.updatedAt) || now,
  };
  if (state.status === "locked" && (state.lockedUntil === null || state.lockedUntil <= now)) {
    const lifted = { ...fresh(now), resends: state.resends };
    writeJson(otpStateKey(email), lifted);
    return lifted;
  }
  return state;
}

export function recordFailedAttempt(email: string, now: number = Date.now()): OtpState {
  const before = readOtpState(email, now);
  const attempts = before.attempts + 1;
  const next: OtpState =
    attempts >= MAX_CODE_ATTEMPTS
      ? { ...before, attempts, status: "locked", lockedUntil: now + LOCK_MS, updatedAt: now }
      : { ...before, attempts, updatedAt: now };
  writeJson(otpStateKey(email), next);
  return next;
}

export function setOtpStatus(email: string, status: "pending" | "verified", now: number = Date.now()): OtpState {
  const before = readOtpState(email, now);
  const next: OtpState =
    status === "pending"
      ? { ...before, status, attempts: 0, lockedUntil: null, resends: before.resends + 1, updatedAt: now }
      : { ...before, status, updatedAt: now };
  writeJson(otpStateKey(email), next);
  return next;
}

export type ResendCheck = { ok: true } | { ok: false; message: string; waitSeconds?: number };

interface ResendRecord {
  count: number;
  lastSent: number;
}

const signupResendKey = (email: string) => `otp_resend_${email}`;

/** Sign-up code resends: 3 an hour, 30 s apart. */
export function checkSignupResend(email: string, now: number = Date.now()): ResendCheck {
  const rec = readJson<ResendRecord>(signupResendKey(email));
  if (!rec || now - rec.lastSent > HOUR_MS) return { ok: true };
  if (rec.count >= 3) return { ok: false, message: "Maximum resend attempts reached. Please start the sign-up process again." };
  const wait = Math.ceil((30_000 - (now - rec.lastSent)) / 1000);
  if (wait > 0) return { ok: false, message: `Please wait ${wait} seconds before requesting another code.`, waitSeconds: wait };
  return { ok: true };
}

export function recordSignupResend(email: string, now: number = Date.now()): void {
  const rec = readJson<ResendRecord>(signupResendKey(email));
  const count = !rec || now - rec.lastSent > HOUR_MS ? 1 : rec.count + 1;
  writeJson(signupResendKey(email), { count, lastSent: now });
}

const confirmResendKey = (email: string) => `verification_attempts_${email}`;

/** Confirmation-mail resends: once a minute, 3 an hour. */
export function checkConfirmResend(email: string, now: number = Date.now()): ResendCheck {
  const rec = readJson<{ count: number; timestamp: number }>(confirmResendKey(email));
  if (!rec || now - rec.timestamp > HOUR_MS) return { ok: true };
  if (rec.count >= 3) return { ok: false, message: "Too many attempts" };
  const wait = Math.ceil((60_000 - (now - rec.timestamp)) / 1000);
  if (wait > 0) return { ok: false, message: `Please wait ${wait} seconds before requesting another email.`, waitSeconds: wait };
  return { ok: true };
}

export function recordConfirmResend(email: string, now: number = Date.now()): void {
  const rec = readJson<{ count: number; timestamp: number }>(confirmResendKey(email));
  const count = !rec || now - rec.timestamp > HOUR_MS ? 1 : rec.count + 1;
  writeJson(confirmResendKey(email), { count, timestamp: now });
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** mm:ss of a number of seconds. */
export const clock = (seconds: number): string =>
  `${String(Math.floor(Math.max(0, seconds) / 60)).padStart(2, "0")}:${String(Math.max(0, seconds) % 60).padStart(2, "0")}`;
