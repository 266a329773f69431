// "/auth/confirm": where a confirmation link lands.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { supabase } from "../../data/client";
import { AuthCard } from "./AuthLayout";

function fragmentError(): string | null {
  const hash = window.location.hash.replace(/^#/, "");
  const value = new URLSearchParams(hash).get("error_description");
  return value ? value.replace(/\+/g, " ") : null;
}

export default function AuthConfirmPage() {
  const navigate = useNavigate();
  const [result, setResult] = useState<{ error: string | null } | null>(null);

  useEffect(() => {
    let alive = true;
    (async () => {
      let error = fragmentError();
      try {
        const { error: sessionError } = await supabase.auth.getSession();
        if (sessionError) error = sessionError.message || "The confirmation link is invalid or has expired.";
      } catch {
        error = "The confirmation link is invalid or has expired.";
      }
      if (alive) setResult({ error });
    })();
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    if (!result || result.error) return;
    const t = setTimeout(() => navigate("/auth?tab=login"), 5000);
    return () => clearTimeout(t);
  }, [result, navigate]);

  if (!result) return <AuthCard title="Confirming your email">{<div className="spinner" role="status" aria-label="Loading" />}</AuthCard>;
  if (result.error)
    return (
      <AuthCard title="Confirmation failed">
        <p className="form-error" role="alert">
          {result.error}
        </p>
        <button className="btn" type="button" onClick={() => navigate("/auth")}>
          Back to sign in
        </button>
      </AuthCard>
    );
  return (
    <AuthCard title="Email Confirmed!">
      <p className="muted">Your email address is confirmed. Taking you to sign in…</p>
    </AuthCard>
  );
}
