// "/verify-email": the code entry for an address a sign-in found unconfirmed, with an attempt
// lock-out that survives reloads.
import { useEffect, useState } from "react";
import { Link, Navigate, useNavigate, useSearchParams } from "react-router-dom";
import { useAuthState } from "../../auth";
import { UNVERIFIED_USER_KEY } from "../../auth/AuthStateProvider";
import { isCompleteCode } from "../../auth/CodeEntry";
import { useLoadingState } from "../../app/loadingState";
import { AuthCard, FormMessage, useCountdown } from "./AuthLayout";
import { maskEmail, MAX_CODE_ATTEMPTS, readOtpState, recordFailedAttempt, setOtpStatus, type OtpState } from "./codeState";
import { TimedCodeEntry } from "./TimedCodeEntry";
import { markAddressVerified, sendSignupCode, verifySignupCode } from "./services";

export const VERIFY_EMAIL_SECONDS = 600;
const MAX_PAGE_RESENDS = 5;

// Resends within this page life, per address.
const resends = new Map<string, { count: number; last: number }>();
export const resetPageResends = () => resends.clear();

function addressFrom(params: URLSearchParams): string {
  const given = params.get("email")?.trim();
  if (given) return given;
  try {
    const stored = JSON.parse(sessionStorage.getItem(UNVERIFIED_USER_KEY) ?? "null") as { email?: unknown } | null;
    return typeof stored?.email === "string" ? stored.email : "";
  } catch {
    return "";
  }
}

type Phase = "entry" | "confirming" | "complete" | "done";

export default function VerifyEmailPage() {
  const [params] = useSearchParams();
  const email = addressFrom(params);
  const { user } = useAuthState();
  const { stopLoading } = useLoadingState();
  const navigate = useNavigate();
  const [code, setCode] = useState("");
  const [state, setState] = useState<OtpState>(() => readOtpState(email));
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [confirmError, setConfirmError] = useState<string | null>(null);
  const [phase, setPhase] = useState<Phase>("entry");
  const [busy, setBusy] = useState(false);
  const [left, restartExpiry] = useCountdown(VERIFY_EMAIL_SECONDS);
  const [proof, setProof] = useState<{ token: string | null; userId: string | null }>({ token: null, userId: null });

  useEffect(() => stopLoading(), [stopLoading]);

  // Lift the lock once its time has passed.
  useEffect(() => {
    if (state.status !== "locked" || state.lockedUntil === null) return;
    const t = setTimeout(() => setState(readOtpState(email)), Math.max(0, state.lockedUntil - Date.now()) + 50);
    return () => clearTimeout(t);
  }, [state, email]);

  if (!email) return <Navigate to="/auth" replace />;

  const confirm = async (token: string | null, userId: string | null) => {
    setPhase("confirming");
    setConfirmError(null);
    const result = await markAddressVerified(email, token, undefined, userId);
    if (!result.ok) {
      setConfirmError(`Failed to update account status: ${result.error}. Please try again.`);
      setPhase("entry");
      return;
    }
    setPhase("complete");
    setTimeout(() => {
      setState(setOtpStatus(email, "verified"));
      setPhase("done");
    }, 2000);
  };

  const verify = async (entered = code) => {
    if (!isCompleteCode(entered) || busy || state.status === "locked") return;
    setBusy(true);
    setError(null);
    setNotice(null);
    try {
      const result = await verifySignupCode(email, entered);
      if (result.valid) {
        setProof({ token: result.proof, userId: result.userId ?? null });
        await confirm(result.proof, result.userId ?? null);
        return;
      }
      setCode("");
      if (result.serviceError) return setError(result.error);
      const next = recordFailedAttempt(email);
      setState(next);
      setError(
        next.status === "locked"
          ? "Too many failed attempts. Please try again later."
          : result.error ?? `Invalid code. ${MAX_CODE_ATTEMPTS - next.attempts} attempts remaining.`,
      );
    } finally {
      setBusy(false);
    }
  };

  const resend = async () => {
    setError(null);
    setNotice(null);
    const now = Date.now();
    const rec = resends.get(email) ?? { count: 0, last: 0 };
    if (rec.count >= MAX_PAGE_RESENDS) return setError("Maximum resend attempts reached. Please contact support.");
    const wait = Math.ceil((30_000 - (now - rec.last)) / 1000);
    if (rec.last && wait > 0) return setError(`Please wait ${wait} seconds.`);
    const sent = await sendSignupCode(email);
    if (!sent.ok) return setError("Failed to send verification email. Please try again or contact support.");
    resends.set(email, { count: rec.count + 1, last: now });
    setState(setOtpStatus(email, "pending"));
    setCode("");
    restartExpiry(VERIFY_EMAIL_SECONDS);
    setNotice("A new verification code has been sent to your email.");
  };

  if (phase === "complete")
    return (
      <AuthCard title="Verification Complete">
        <p className="form-success" role="status">
          Verification Complete
        </p>
      </AuthCard>
    );
  if (phase === "done")
    return (
      <AuthCard title="Verify your email">
        <p className="form-success" role="status">
          Email verified successfully!
        </p>
        {user ? (
          <button className="btn btn-primary" type="button" onClick={() => navigate("/")}>
            Go to Dashboard
          </button>
        ) : (
          <Link className="btn btn-primary" to="/auth?verified=true">
            Return to Login
          </Link>
        )}
      </AuthCard>
    );

  const locked = state.status === "locked" && state.lockedUntil !== null;
  return (
    <AuthCard title="Verify your email" subtitle={<>Enter the 6-digit code we sent to {maskEmail(email)}.</>}>
      {locked ? (
        <p className="form-error" role="alert">
          Too many attempts. Account locked until {new Date(state.lockedUntil!).toLocaleTimeString()}
        </p>
      ) : (
        <TimedCodeEntry
          code={code}
          onChange={setCode}
          onVerify={(c) => void verify(c)}
          secondsLeft={left}
          busy={busy}
          disabled={phase === "confirming"}
        />
      )}
      <FormMessage error={error ?? confirmError} success={notice} />
      {confirmError && (
        <button className="btn" type="button" onClick={() => void confirm(proof.token, proof.userId)} disabled={phase === "confirming"}>
          Retry Update
        </button>
      )}
      <button className="btn" type="button" onClick={() => void resend()} disabled={busy || locked}>
        Resend code
      </button>
    </AuthCard>
  );
}
