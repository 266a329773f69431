// "/auth": sign-in with e-mail and password, and the "Create Account" tab.
import { useEffect, useState, type FormEvent } from "react";
import { Link, useNavigate, useSearchParams } from "react-router-dom";
import { useAuthState } from "../auth";
import { invokeFunction } from "../auth/functions";
import { cancelAllRequests } from "../data/requestDedupe";
import { useLoadingState } from "../app/loadingState";
import { AuthCard, FormMessage } from "./auth/AuthLayout";
import { SignUpForm } from "./auth/SignUpForm";
import { CaptchaField, captchaEnabled } from "./auth/Captcha";
import { isValidEmail } from "./auth/codeState";

const cut = (s: string) => s.slice(0, 500);

/** Keeps a referral code of the address bar and reports the visit, once per page load. */
function useReferral(params: URLSearchParams) {
  const ref = params.get("ref");
  const campaign = params.get("utm_campaign");
  useEffect(() => {
    if (!ref) return;
    try {
      sessionStorage.setItem("affiliate_ref", ref);
    } catch {
      // storage unavailable
    }
    void invokeFunction("record-affiliate-click", {
      referral_code: cut(ref),
      campaign_slug: campaign ? cut(campaign) : null,
      user_agent: cut(navigator.userAgent),
      landing_page: cut(window.location.href),
    });
  }, [ref, campaign]);
}

function SignInForm() {
  const { signIn } = useAuthState();
  const { startLoading } = useLoadingState();
  const navigate = useNavigate();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [invalidCredentials, setInvalidCredentials] = useState(false);
  const [busy, setBusy] = useState(false);
  const [captchaToken, setCaptchaToken] = useState<string | null>(null);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    setInvalidCredentials(false);
    const address = email.trim();
    if (!isValidEmail(address)) return setError("Please enter a valid email address.");
    if (!password) return setError("Please enter your password.");
    if (captchaEnabled() && !captchaToken) return setError("Please complete the CAPTCHA verification.");
    setBusy(true);
    try {
      const result = await signIn(address, password, captchaToken ?? undefined);
      if (result.type === "email_not_confirmed") {
        startLoading("Verifying email...");
        navigate(`/verify-email?email=${encodeURIComponent(address)}`);
        return;
      }
      if (result.type === "invalid_credentials") {
        setInvalidCredentials(true);
        return setError("Incorrect email or password. Please try again.");
      }
      if (!result.success) return setError(result.error || "Failed to sign in. Please check your credentials.");
      navigate(result.user?.email_confirmed_at ? "/" : `/verify-email?email=${encodeURIComponent(address)}`, { replace: true });
    } catch {
      setError("An unexpected error occurred. Please try again.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <form onSubmit={submit} noValidate className="auth-form" aria-label="Sign In">
      <label>
        Email
        <input type="email" autoComplete="username" value={email} onChange={(e) => setEmail(e.target.value)} />
      </label>
      <label>
        Password
        <input type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
      </label>
      <CaptchaField onToken={setCaptchaToken} onExpire={() => setCaptchaToken(null)} />
      <FormMessage error={error} />
      {invalidCredentials && (
        <p className="muted auth-alt">
          Recently signed up?{" "}
          <Link to={`/verify-email?email=${encodeURIComponent(email.trim())}`}>Verify your email instead</Link>
        </p>
      )}
      <button className="btn btn-primary" type="submit" disabled={busy}>
        {busy ? "Signing in..." : "Sign In"}
      </button>
      <div className="auth-links">
        <Link to="/auth/forgot-password">Forgot password?</Link>
        <Link to="/staff/login">Staff &amp; Accountant (CA) login</Link>
      </div>
    </form>
  );
}

export default function AuthPage() {
  const [params, setParams] = useSearchParams();
  const { stopLoading } = useLoadingState();
  const tab = params.get("tab") === "signup" ? "signup" : "login";
  useReferral(params);

  useEffect(
    () => () => {
      stopLoading();
      cancelAllRequests();
    },
    [stopLoading],
  );

  const choose = (next: "login" | "signup") => {
    const p = new URLSearchParams(params);
    p.set("tab", next);
    setParams(p, { replace: true });
  };

  return (
    <AuthCard title={tab === "signup" ? "Create your Kelvora account" : "Sign in to Kelvora"}>
      <div className="auth-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === "login"} onClick={() => choose("login")}>
          Sign In
        </button>
        <button type="button" role="tab" aria-selected={tab === "signup"} onClick={() => choose("signup")}>
          Create Account
        </button>
      </div>
      {params.get("verified") === "true" && tab === "login" && (
        <p className="form-success" role="status">
          Email verified! Sign in to continue.
        </p>
      )}
      {tab === "signup" ? <SignUpForm /> : <SignInForm />}
    </AuthCard>
  );
}
