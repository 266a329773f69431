// The password rules every password form applies, and the strength meter built on them.

export const COMMON_PASSWORDS = [
  "password", "password1", "password123", "passw0rd", "p@ssw0rd", "p@ssword1",
  "123456", "12345678", "123456789", "1234567890", "11111111", "00000000",
  "qwerty", "qwerty123", "qwertyuiop", "asdfghjkl", "1q2w3e4r", "abc12345", "letmein1",
] as const;

const COMMON = new Set<string>(COMMON_PASSWORDS);

export interface PasswordRule {
  label: string;
  test: (password: string, email?: string | null) => boolean;
}

function notGuessable(password: string, email?: string | null): boolean {
  if (!password) return false;
  const lower = password.toLowerCase();
  if (COMMON.has(lower)) return false;
  const local = (email ?? "").split("@")[0]?.trim().toLowerCase() ?? "";
  return !(local.length >= 3 && lower.includes(local));
}

export const PASSWORD_RULES: readonly PasswordRule[] = [
  { label: "At least 8 characters", test: (p) => p.length >= 8 },
  { label: "An uppercase letter (A–Z)", test: (p) => /[A-Z]/.test(p) },
  { label: "A lowercase letter (a–z)", test: (p) => /[a-z]/.test(p) },
  { label: "A number (0–9)", test: (p) => /\d/.test(p) },
  { label: "A symbol (!@#$…)", test: (p) => /[^A-Za-z0-9]/.test(p) },
  { label: "Not a common or guessable password", test: notGuessable },
];

export interface PasswordCheck {
  ok: boolean;
  /** One flag per rule, in order. */
  met: boolean[];
  /** "Password needs: <first failing rule>." when not ok. */
  message: string | null;
}

export function checkPassword(password: string, email?: string | null): PasswordCheck {
  const met = PASSWORD_RULES.map((r) => r.test(password, email));
  const failing = met.indexOf(false);
  return {
    ok: failing < 0,
    met,
    message: failing < 0 ? null : `Password needs: ${PASSWORD_RULES[failing].label.toLowerCase()}.`,
  };
}

export type StrengthTone = "destructive" | "warning" | "success";

export interface PasswordStrength {
  score: 0 | 1 | 2 | 3 | 4;
  label: "" | "Weak" | "Fair" | "Good" | "Strong";
  tone: StrengthTone | null;
}

export function passwordStrength(password: string, email?: string | null): PasswordStrength {
  if (!password) return { score: 0, label: "", tone: null };
  const { met } = checkPassword(password, email);
  let count = met.slice(0, 5).filter(Boolean).length;
  if (!met[5]) count = Math.min(count, 2);
  if (password.length >= 14 && met.every(Boolean)) count = 5;
  const score = Math.min(4, Math.round((count / 5) * 4)) as PasswordStrength["score"];
  if (score <= 1) return { score, label: "Weak", tone: "destructive" };
  if (score === 2) return { score, label: "Fair", tone: "warning" };
  if (score === 3) return { score, label: "Good", tone: "warning" };
  return { score, label: "Strong", tone: "success" };
}

/** The sign-up form's own gate: 20 points per basic rule met, at least 60 needed. */
export function signupPasswordScore(password: string): number {
  return PASSWORD_RULES.slice(0, 5).filter((r) => r.test(password)).length * 20;
}
