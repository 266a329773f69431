// "/auth/forgot-password": step one of the reset, the address the code is mailed to.
import { useEffect, useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";
import { AuthCard, FormMessage, useCountdown } from "./AuthLayout";
import { CaptchaField, captchaEnabled } from "./Captcha";
import { isValidEmail } from "./codeState";
import { RESET_KEYS, sendResetCode } from "./resetFlow";

export default function ForgotPasswordPage() {
  const navigate = useNavigate();
  const [email, setEmail] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const [busy, setBusy] = useState(false);
  const [captchaToken, setCaptchaToken] = useState<string | null>(null);
  const [wait, setWait] = useCountdown(0);

  useEffect(() => {
    if (!sent) return;
    const t = setTimeout(() => navigate("/auth/verify-otp"), 2000);
    return () => clearTimeout(t);
  }, [sent, navigate]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    const address = email.trim();
    if (!isValidEmail(address)) return setError("Please enter a valid email address.");
    if (captchaEnabled() && !captchaToken) return setError("Please complete the CAPTCHA verification.");
    setBusy(true);
    try {
      const problem = await sendResetCode(address, captchaToken);
      if (problem) return setError(problem);
      sessionStorage.setItem(RESET_KEYS.pending, address);
      setWait(60);
      setSent(true);
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title="Reset your password" subtitle="Enter your account's email address and we'll send you a 6-digit code.">
      <form onSubmit={submit} noValidate className="auth-form">
        <label>
          Email
          <input type="email" autoComplete="email" value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        <CaptchaField onToken={setCaptchaToken} onExpire={() => setCaptchaToken(null)} />
        <FormMessage
          error={error}
          success={sent ? "If an account exists for this email, a reset code has been sent. Redirecting…" : null}
        />
        <button className="btn btn-primary" type="submit" disabled={busy || wait > 0}>
          {wait > 0 ? `Resend in ${wait}s` : busy ? "Sending..." : "Send reset code"}
        </button>
      </form>
      <p className="muted auth-alt">For security, OTP codes expire in 5 minutes. Never share your OTP with anyone.</p>
      <Link to="/auth">Back to sign in</Link>
    </AuthCard>
  );
}
