// "/auth/verify-otp": step two of the reset, the mailed code.
import { useState } from "react";
import { Navigate, useNavigate } from "react-router-dom";
import { CodeEntry, isCompleteCode } from "../../auth/CodeEntry";
import { failureText, invokeFunction } from "../../auth/functions";
import { AuthCard, FormMessage, useCountdown } from "./AuthLayout";
import { maskEmail } from "./codeState";
import { auditResetStep } from "./services";
import { readReset, RESET_KEYS, sendResetCode } from "./resetFlow";

export default function VerifyResetOtpPage() {
  const navigate = useNavigate();
  const [email] = useState(() => readReset("pending"));
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [wait, setWait] = useCountdown(60);

  if (!email) return <Navigate to="/auth/forgot-password" replace />;

  const verify = async (entered = code) => {
    if (!isCompleteCode(entered) || busy || success) return;
    setBusy(true);
    setError(null);
    void auditResetStep("otp_verification_attempt", "pending");
    try {
      const { data, error: fnError } = await invokeFunction<{ success?: boolean; token?: string; error?: string }>("verify-reset-otp", {
        email,
        code: entered,
      });
      if (fnError || !data?.success || !data.token) {
        void auditResetStep("otp_verification_failed", "failed", { reason: fnError ? "edge_error" : "invalid_code" });
        setError(
          fnError
            ? failureText(fnError, "The code you entered is incorrect. Please try again.")
            : data?.error ?? "Invalid or expired code. Please try again.",
        );
        setCode("");
        return;
      }
      sessionStorage.setItem(RESET_KEYS.token, data.token);
      sessionStorage.setItem(RESET_KEYS.email, email);
      sessionStorage.setItem(RESET_KEYS.verifiedAt, String(Date.now()));
      sessionStorage.removeItem(RESET_KEYS.pending);
      void auditResetStep("otp_verified", "success");
      setSuccess("Verified! Redirecting...");
      setTimeout(() => navigate("/auth/reset-password"), 1500);
    } finally {
      setBusy(false);
    }
  };

  const resend = async () => {
    setError(null);
    const problem = await sendResetCode(email);
    if (problem) return setError(problem);
    setCode("");
    setWait(60);
  };

  return (
    <AuthCard title="Enter your reset code" subtitle={<>We sent a 6-digit code to {maskEmail(email)}.</>}>
      <CodeEntry value={code} onChange={setCode} onComplete={(c) => void verify(c)} disabled={busy || !!success} autoFocus />
      <FormMessage error={error} success={success} />
      <button className="btn btn-primary" type="button" onClick={() => void verify()} disabled={busy || !!success || !isCompleteCode(code)}>
        {busy ? "Verifying..." : "Verify code"}
      </button>
      <button className="btn" type="button" onClick={() => void resend()} disabled={wait > 0 || busy}>
        {wait > 0 ? `Resend in ${wait}s` : "Resend code"}
      </button>
    </AuthCard>
  );
}
