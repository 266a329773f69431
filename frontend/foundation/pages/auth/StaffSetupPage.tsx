// "/staff/setup": a new staff member sets a password through the link an owner sent.
import { useEffect, useState, type FormEvent } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { failureText, invokeFunction } from "../../auth/functions";
import { AuthCard, FormMessage } from "./AuthLayout";
import { checkPassword } from "./passwordRules";
import { NewPasswordFields } from "./NewPasswordFields";

export default function StaffSetupPage() {
  const [params] = useSearchParams();
  const token = params.get("token") ?? "";
  const email = params.get("email")?.trim() ?? "";
  const navigate = useNavigate();
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!done) return;
    const t = setTimeout(() => navigate("/staff/login"), 2200);
    return () => clearTimeout(t);
  }, [done, navigate]);

  if (!token || !email)
    return (
      <AuthCard title="Staff Account Setup">
        <p className="form-error" role="alert">
          This setup link is invalid or incomplete. Ask your administrator to resend it.
        </p>
      </AuthCard>
    );

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    const rules = checkPassword(password, email);
    if (!rules.ok) return setError(rules.message);
    if (password !== confirm) return setError("Passwords do not match.");
    setBusy(true);
    try {
      const { data, error: fnError } = await invokeFunction<{ success?: boolean; error?: string }>("update-user-password", {
        email,
        new_password: password,
        reset_token: token,
        context: "staff_setup",
      });
      if (fnError) return setError(failureText(fnError, "This setup link is invalid or has expired. Ask your administrator to resend it."));
      if (!data?.success) return setError(data?.error ?? "Could not set your password. Please try again.");
      setDone(true);
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title="Staff Account Setup" subtitle={<>Choose a password for {email}.</>}>
      {done ? (
        <p className="form-success" role="status">
          Password set! Taking you to sign in…
        </p>
      ) : (
        <form onSubmit={submit} noValidate className="auth-form">
          <NewPasswordFields
            password={password}
            confirm={confirm}
            onPassword={setPassword}
            onConfirm={setConfirm}
            email={email}
            confirmLabel="Confirm password"
          />
          <FormMessage error={error} />
          <button className="btn btn-primary" type="submit" disabled={busy}>
            {busy ? "Saving..." : "Set password"}
          </button>
        </form>
      )}
    </AuthCard>
  );
}
