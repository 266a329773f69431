// "/staff/login": staff and accountants sign in with a staff code (or e-mail) and password.
import { useState, type FormEvent } from "react";
import { Link, Navigate, useNavigate } from "react-router-dom";
import { useStaffAuth } from "../../auth";
import { AuthCard, FormMessage } from "./AuthLayout";

export default function StaffLoginPage() {
  const { login, staffUser } = useStaffAuth();
  const navigate = useNavigate();
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  if (staffUser && !busy) return <Navigate to="/staff/dashboard" replace />;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    if (!code.trim() || !password) return setError("Invalid staff code or password");
    setBusy(true);
    try {
      const result = await login(code, password);
      if (!result.success) return setError(result.error ?? "Invalid staff code or password");
      navigate("/staff/dashboard", { replace: true });
    } catch {
      setError("Login failed. Please try again.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title="Staff Portal" subtitle="Sign in with the staff code or e-mail your administrator gave you.">
      <form onSubmit={submit} noValidate className="auth-form">
        <label>
          Staff Code or Email
          <input
            autoComplete="username"
            placeholder="STAFF-XXXX or name@example.com"
            value={code}
            onChange={(e) => setCode(e.target.value)}
          />
        </label>
        <label>
          Password
          <input type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        </label>
        <FormMessage error={error} />
        <button className="btn btn-primary" type="submit" disabled={busy}>
          {busy ? "Signing in..." : "Login to Portal"}
        </button>
      </form>
      <Link to="/auth">Business owner? Sign in here</Link>
    </AuthCard>
  );
}
