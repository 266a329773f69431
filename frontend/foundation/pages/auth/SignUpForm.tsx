// The "Create Account" tab of the sign-in page.
import { useEffect, useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { useAuthState } from "../../auth";
import { sendSignupCode, recordSignupReferral } from "./services";
import { checkPassword, signupPasswordScore } from "./passwordRules";
import { PasswordStrengthMeter } from "./PasswordStrengthMeter";
import { CaptchaField, captchaEnabled } from "./Captcha";
import { isValidEmail } from "./codeState";
import { FormMessage } from "./AuthLayout";

export const SIGNUP_FORM_KEY = "signupFormData";

interface FieldErrors {
  email?: string;
  password?: string;
  confirm?: string;
}

function restoredEmail(): string {
  try {
    const saved = JSON.parse(sessionStorage.getItem(SIGNUP_FORM_KEY) ?? "null") as { email?: unknown } | null;
    return typeof saved?.email === "string" ? saved.email : "";
  } catch {
    return "";
  }
}

export function validateSignup(email: string, password: string, confirm: string): FieldErrors {
  const errors: FieldErrors = {};
  if (!email.trim()) errors.email = "Email is required";
  else if (!isValidEmail(email)) errors.email = "Please enter a valid email address";
  if (!password) errors.password = "Password is required";
  else if (signupPasswordScore(password) < 60) errors.password = "Password is too weak";
  if (password !== confirm) errors.confirm = "Passwords do not match";
  return errors;
}

export function SignUpForm() {
  const { signUp, signOut } = useAuthState();
  const navigate = useNavigate();
  const [email, setEmail] = useState(restoredEmail);
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [errors, setErrors] = useState<FieldErrors>({});
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [captchaToken, setCaptchaToken] = useState<string | null>(null);

  useEffect(() => {
    try {
      sessionStorage.setItem(SIGNUP_FORM_KEY, JSON.stringify({ email }));
    } catch {
      // storage unavailable
    }
  }, [email]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    const found = validateSignup(email, password, confirm);
    setErrors(found);
    if (Object.keys(found).length > 0) return setError("Please fix the errors below before submitting.");
    const address = email.trim();
    const rules = checkPassword(password, address);
    if (!rules.ok) return setError(rules.message);
    if (captchaEnabled() && !captchaToken) return setError("Please complete the CAPTCHA verification.");

    setBusy(true);
    try {
      const result = await signUp(address, password, captchaToken ?? undefined);
      if (!result.success) {
        const message = result.error ?? "";
        setError(
          /already registered|already exists/i.test(message)
            ? "This email is already registered. Please log in or use a different email."
            : message || "Server error. Please try again later.",
        );
        return;
      }
      setEmail("");
      setPassword("");
      setConfirm("");
      sessionStorage.removeItem(SIGNUP_FORM_KEY);
      navigate(`/signup/verify?email=${encodeURIComponent(address)}`);
      // The new account proves its address before it is used.
      await signOut();
      await recordSignupReferral(address);
      const sent = await sendSignupCode(address);
      if (!sent.ok) console.error("[send-signup-otp]", sent.error);
    } catch {
      setError("Server error. Please try again later.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <form onSubmit={submit} noValidate className="auth-form" aria-label="Create Account">
      <label>
        Email
        <input type="email" autoComplete="email" value={email} onChange={(e) => setEmail(e.target.value)} />
        {errors.email && <span className="field-error">{errors.email}</span>}
      </label>
      <label>
        Password
        <input type="password" autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        {errors.password && <span className="field-error">{errors.password}</span>}
      </label>
      <PasswordStrengthMeter password={password} email={email} />
      <label>
        Confirm password
        <input type="password" autoComplete="new-password" value={confirm} onChange={(e) => setConfirm(e.target.value)} />
        {errors.confirm && <span className="field-error">{errors.confirm}</span>}
      </label>
      <CaptchaField onToken={setCaptchaToken} onExpire={() => setCaptchaToken(null)} />
      <FormMessage error={error} />
      <button className="btn btn-primary" type="submit" disabled={busy}>
        {busy ? "Creating account..." : "Create Account"}
      </button>
    </form>
  );
}
