// "/signup/verify": the six-digit code mailed after sign-up.
import { useState } from "react";
import { Navigate, useNavigate, useSearchParams } from "react-router-dom";
import { toast } from "../../ui/toast";
import { AuthCard, FormMessage, useCountdown } from "./AuthLayout";
import { checkSignupResend, maskEmail, recordSignupResend, sleep } from "./codeState";
import { TimedCodeEntry } from "./TimedCodeEntry";
import { markAddressVerified, sendSignupCode, verifySignupCode } from "./services";

export const SIGNUP_CODE_SECONDS = 300;

export default function SignupVerifyPage() {
  const [params] = useSearchParams();
  const email = params.get("email")?.trim() ?? "";
  const navigate = useNavigate();
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [left, restartExpiry] = useCountdown(SIGNUP_CODE_SECONDS);
  const [resendWait, setResendWait] = useCountdown(0);

  if (!email) return <Navigate to="/auth" replace />;

  const verify = async (entered = code) => {
    if (entered.length !== 6 || busy) return;
    setBusy(true);
    setError(null);
    try {
      await sleep(800);
      const result = await verifySignupCode(email, entered);
      if (!result.valid) {
        setError(result.error ?? "Invalid code. Please try again.");
        setCode("");
        return;
      }
      await markAddressVerified(email, result.proof, undefined, result.userId ?? null);
      toast({ title: "Account Verified", description: "Your email has been successfully verified. Please sign in.", variant: "success" });
      setTimeout(() => navigate("/auth?verified=true"), 1500);
    } finally {
      setBusy(false);
    }
  };

  const resend = async () => {
    setError(null);
    const allowed = checkSignupResend(email);
    if (!allowed.ok) {
      if (allowed.waitSeconds) setResendWait(allowed.waitSeconds);
      return setError(allowed.message);
    }
    const sent = await sendSignupCode(email);
    if (!sent.ok) return setError("Failed to send email. Please try again later.");
    recordSignupResend(email);
    toast({ title: "Code Sent", description: "A new code has been sent to your email." });
    setCode("");
    restartExpiry(SIGNUP_CODE_SECONDS);
    setResendWait(30);
  };

  return (
    <AuthCard title="Verify your email" subtitle={<>We sent a 6-digit code to {maskEmail(email)}.</>}>
      <TimedCodeEntry code={code} onChange={setCode} onVerify={(c) => void verify(c)} secondsLeft={left} busy={busy} />
      <FormMessage error={error} />
      <button className="btn" type="button" onClick={() => void resend()} disabled={busy || resendWait > 0}>
        {resendWait > 0 ? `Resend code in ${resendWait}s` : "Resend code"}
      </button>
    </AuthCard>
  );
}
