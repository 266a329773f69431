// A signed-in person's password change, for any page that offers it.
import { useState, type FormEvent } from "react";
import { failureText, invokeFunction } from "../../auth/functions";
import { toast } from "../../ui/toast";
import { FormMessage } from "./AuthLayout";
import { checkPassword } from "./passwordRules";
import { NewPasswordFields } from "./NewPasswordFields";
import "./authPages.css";

const FALLBACK = "Could not update password. Please try again.";

export function ChangePasswordForm({ email, onChanged }: { email?: string | null; onChanged?: () => void }) {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    if (!current) return setError("Please enter your current password.");
    const rules = checkPassword(next, email);
    if (!rules.ok) return setError(rules.message);
    if (next !== confirm) return setError("Passwords do not match.");
    setBusy(true);
    try {
      const { data, error: fnError } = await invokeFunction<{ error?: string }>("change-password", {
        current_password: current,
        new_password: next,
      });
      const problem = fnError ? failureText(fnError, FALLBACK) : data?.error ?? null;
      if (problem) return setError(problem);
      setCurrent("");
      setNext("");
      setConfirm("");
      toast({ title: "Password updated", variant: "success" });
      onChanged?.();
    } catch {
      setError(FALLBACK);
    } finally {
      setBusy(false);
    }
  };

  return (
    <form onSubmit={submit} noValidate className="auth-form change-password" aria-label="Change password">
      <label>
        Current password
        <input type="password" autoComplete="current-password" value={current} onChange={(e) => setCurrent(e.target.value)} />
      </label>
      <NewPasswordFields password={next} confirm={confirm} onPassword={setNext} onConfirm={setConfirm} email={email} />
      <FormMessage error={error} />
      <button className="btn btn-primary" type="submit" disabled={busy}>
        {busy ? "Updating..." : "Update password"}
      </button>
    </form>
  );
}

export default ChangePasswordForm;
