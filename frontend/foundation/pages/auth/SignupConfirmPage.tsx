// "/signup/confirm": "Check your email", with a limited resend of the confirmation mail.
import { useState } from "react";
import { Link, useSearchParams } from "react-router-dom";
import { supabase } from "../../data/client";
import { publicWebUrl } from "../../app/host";
import { toast } from "../../ui/toast";
import { AuthCard } from "./AuthLayout";
import { checkConfirmResend, recordConfirmResend } from "./codeState";

export default function SignupConfirmPage() {
  const [params] = useSearchParams();
  const email = params.get("email")?.trim() ?? "";
  const [busy, setBusy] = useState(false);

  const resend = async () => {
    const allowed = checkConfirmResend(email);
    if (!allowed.ok) {
      if (allowed.message === "Too many attempts")
        toast({
          title: "Too many attempts",
          description: "You've exceeded the maximum resend attempts. Please wait an hour or contact support.",
          variant: "destructive",
        });
      else toast({ title: "Please wait", description: allowed.message, variant: "destructive" });
      return;
    }
    setBusy(true);
    try {
      const { error } = await supabase.auth.resend({
        type: "signup",
        email,
        options: { emailRedirectTo: `${publicWebUrl()}/auth/confirm` },
      });
      if (error) throw error;
      recordConfirmResend(email);
      toast({ title: "Email Sent", description: "A new confirmation email has been sent to your inbox.", variant: "success" });
    } catch (e) {
      toast({ title: "Resend Failed", description: e instanceof Error ? e.message : undefined, variant: "destructive" });
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title="Check your email">
      <p className="muted">
        We sent a confirmation link{email ? ` to ${email}` : ""}. Open it to activate your account.
      </p>
      {email && (
        <button className="btn" type="button" onClick={() => void resend()} disabled={busy}>
          Resend confirmation email
        </button>
      )}
      <Link to="/auth">Back to sign in</Link>
    </AuthCard>
  );
}
