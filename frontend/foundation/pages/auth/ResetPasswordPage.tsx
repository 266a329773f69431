// "/auth/reset-password": step three of the reset, the new password (within 5 minutes of the code).
import { useEffect, useState, type FormEvent } from "react";
import { Navigate, useNavigate } from "react-router-dom";
import { failureText, invokeFunction } from "../../auth/functions";
import { AuthCard, FormMessage } from "./AuthLayout";
import { checkPassword } from "./passwordRules";
import { NewPasswordFields } from "./NewPasswordFields";
import { auditResetStep } from "./services";
import { readReset, RESET_KEYS, RESET_WINDOW_MS } from "./resetFlow";

const EXPIRED = "OTP verification expired. Please request a new OTP.";

export default function ResetPasswordPage() {
  const navigate = useNavigate();
  const [stored] = useState(() => ({ email: readReset("email"), token: readReset("token"), verifiedAt: Number(readReset("verifiedAt")) }));
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const complete = !!stored.email && !!stored.token && Number.isFinite(stored.verifiedAt) && stored.verifiedAt > 0;
  const isExpired = () => Date.now() - stored.verifiedAt > RESET_WINDOW_MS;
  const [expired, setExpired] = useState(() => complete && isExpired());

  useEffect(() => {
    if (!expired) return;
    const t = setTimeout(() => navigate("/auth/forgot-password"), 3000);
    return () => clearTimeout(t);
  }, [expired, navigate]);

  if (!complete) return <Navigate to="/auth/forgot-password" replace />;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    if (isExpired()) return setExpired(true);
    const rules = checkPassword(password, stored.email);
    if (!rules.ok) return setError(rules.message);
    if (password !== confirm) return setError("Passwords do not match.");
    setBusy(true);
    try {
      const { data, error: fnError } = await invokeFunction<{ success?: boolean; message?: string; error?: string }>("update-user-password", {
        email: stored.email,
        reset_token: stored.token,
        new_password: password,
        context: "password_reset",
      });
      if (fnError || !data?.success) {
        setError(
          fnError
            ? failureText(fnError, "Password update service is unavailable. Please try again.")
            : data?.error ?? "Password update service is unavailable. Please try again.",
        );
        return;
      }
      for (const key of [RESET_KEYS.token, RESET_KEYS.email, RESET_KEYS.verifiedAt]) sessionStorage.removeItem(key);
      void auditResetStep("password_reset", "success", { method: "otp_verification" });
      setSuccess(data.message ?? "Your password has been reset. Redirecting to sign in…");
      setTimeout(() => navigate("/auth"), 2000);
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title="Choose a new password">
      {expired ? (
        <p className="form-error" role="alert">
          {EXPIRED}
        </p>
      ) : (
        <form onSubmit={submit} noValidate className="auth-form">
          <NewPasswordFields password={password} confirm={confirm} onPassword={setPassword} onConfirm={setConfirm} email={stored.email} />
          <FormMessage error={error} success={success} />
          <button className="btn btn-primary" type="submit" disabled={busy || !!success}>
            {busy ? "Saving..." : "Reset password"}
          </button>
        </form>
      )}
    </AuthCard>
  );
}
