// "/staff/password-change": the first sign-in replaces the default password before anything else.
import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { supabase } from "../../data/client";
import { useStaffAuth } from "../../auth";
import { AuthCard, FormMessage } from "./AuthLayout";
import { checkPassword } from "./passwordRules";
import { NewPasswordFields } from "./NewPasswordFields";

const FALLBACK = "Failed to update password. Please try again.";

export default function StaffPasswordChangePage() {
  const { staff_name, staff_id, markPasswordChanged } = useStaffAuth();
  const navigate = useNavigate();
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    const rules = checkPassword(password);
    if (!rules.ok) return setError(rules.message);
    if (password !== confirm) return setError("Passwords do not match.");
    setBusy(true);
    try {
      const { data: sessionData } = await supabase.auth.getSession();
      const email = sessionData.session?.user.email ?? null;
      const { error: updateError } = await supabase.auth.updateUser({ password });
      if (updateError) throw updateError;
      const { error: rowError } = await supabase.from("staff_accounts").update({ password_changed: true }).eq("id", staff_id);
      if (rowError) throw rowError;
      if (email) {
        // A fresh session under the new password; the one in hand stays usable if this fails.
        const { error: again } = await supabase.auth.signInWithPassword({ email, password });
        if (again) console.error("[StaffPasswordChange] sign-in with the new password failed:", again.message);
      }
      markPasswordChanged();
      navigate("/staff/dashboard", { replace: true });
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : FALLBACK);
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title="Action Required">
      <p className="muted">
        Welcome, {staff_name}! For security reasons, you must change your default password before accessing the system.
      </p>
      <form onSubmit={submit} noValidate className="auth-form">
        <NewPasswordFields password={password} confirm={confirm} onPassword={setPassword} onConfirm={setConfirm} />
        <FormMessage error={error} />
        <button className="btn btn-primary" type="submit" disabled={busy}>
          {busy ? "Updating..." : "Change password"}
        </button>
      </form>
    </AuthCard>
  );
}
