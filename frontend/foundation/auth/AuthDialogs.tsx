// The always-mounted session dialogs: the second-factor code (sign-in challenge and step-up), the
// enrolment requirement, and the idle sign-out warning.
import { useEffect, useState } from "react";
import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { supabase } from "../data/client";
import { toast } from "../ui/toast";
import { useAuthState } from "./AuthStateProvider";
import { CodeEntry, isCompleteCode } from "./CodeEntry";
import { IDLE_WARNING_SECONDS, idleTimeoutSeconds, useIdleSignOut } from "./idle";
import { DEFAULT_TRUST_POLICY, loadTrustPolicy, type TrustPolicy } from "./mfa";
import { useSessionSecurityPolicy } from "./securityPolicy";
import { checkSessionOnMount } from "./session";
import { isOwnerRole } from "./types";
import "./auth.css";

const invalidCode = () =>
  toast({ title: "Invalid code", description: "Please check your authenticator and try again.", variant: "destructive" });
const unexpected = () =>
  toast({ title: "Error", description: "An unexpected error occurred. Please try again.", variant: "destructive" });

/** The code dialog: at sign-in while a second factor is pending, else for a fresh-code request. */
export function TwoFactorDialog() {
  const { mfaPending, stepUp, completeMfa, stepUpVerify, cancelStepUp, logout } = useAuthState();
  const mode = mfaPending ? "challenge" : stepUp ? "step-up" : null;
  const [code, setCode] = useState("");
  const [trust, setTrust] = useState(false);
  const [busy, setBusy] = useState(false);
  const [policy, setPolicy] = useState<TrustPolicy | null>(null);

  useEffect(() => {
    setCode("");
    if (mode !== "challenge") return;
    let alive = true;
    loadTrustPolicy()
      .catch(() => DEFAULT_TRUST_POLICY)
      .then((p) => alive && setPolicy(p));
    return () => {
      alive = false;
    };
  }, [mode]);

  if (!mode) return null;

  const submit = async (entered = code) => {
    if (!isCompleteCode(entered) || busy) return;
    setBusy(true);
    try {
      const ok =
        mode === "challenge" ? (await completeMfa(entered, trust && !!policy?.enabled)).success : await stepUpVerify(entered);
      if (!ok) {
        invalidCode();
        setCode("");
      }
    } catch {
      unexpected();
      setCode("");
    } finally {
      setBusy(false);
    }
  };

  const challenge = mode === "challenge";
  return (
    <AlertDialog.Root open onOpenChange={(open) => !open && !challenge && cancelStepUp()}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="app-dialog-overlay" />
        <AlertDialog.Content
          className="app-dialog auth-dialog"
          onEscapeKeyDown={(e) => {
            if (challenge) e.preventDefault();
          }}
        >
          <AlertDialog.Title>{challenge ? "Two-Factor Authentication" : "Confirm it’s you"}</AlertDialog.Title>
          <AlertDialog.Description>
            {challenge ? "Enter the 6-digit code from your authenticator app to continue." : stepUp}
          </AlertDialog.Description>
          {!challenge && (
            <button type="button" className="close" aria-label="Close" onClick={cancelStepUp}>
              ×
            </button>
          )}
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void submit();
            }}
          >
            <CodeEntry value={code} onChange={setCode} onComplete={(c) => void submit(c)} disabled={busy} autoFocus />
            {challenge && policy?.enabled && (
              <label className="trust">
                <input type="checkbox" checked={trust} onChange={(e) => setTrust(e.target.checked)} />
                <span>
                  Trust this device for {policy.days} days
                  <small>You won't be asked for a code on this browser until then. Don't tick this on a shared or public computer.</small>
                </span>
              </label>
            )}
            <div className="auth-dialog-actions">
              <button type="submit" className="btn btn-primary" disabled={busy || !isCompleteCode(code)}>
                {challenge ? (busy ? "Verifying…" : "Verify & Continue") : busy ? "Verifying…" : "Confirm"}
              </button>
              {challenge ? (
                <button type="button" className="btn" onClick={() => void logout()}>
                  Sign out and cancel
                </button>
              ) : (
                <button type="button" className="btn" onClick={cancelStepUp}>
                  Cancel
                </button>
              )}
            </div>
            <p className="hint">Open Google Authenticator, Authy, or 1Password to get your code.</p>
          </form>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}

type Enrolment = { factorId: string; qr: string; secret: string };

/** Sets up an authenticator: enrol, scan or type the secret, confirm with a first code. */
export function MfaEnrollmentPanel({ onDone }: { onDone?: () => void }) {
  const { user, refreshProfile } = useAuthState();
  const [enrolment, setEnrolment] = useState<Enrolment | null>(null);
  const [active, setActive] = useState(false);
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const start = async () => {
    setBusy(true);
    setError(null);
    try {
      const { data: factors } = await supabase.auth.mfa.listFactors();
      for (const f of factors?.all ?? []) {
        if (f.factor_type === "totp" && f.status === "unverified") await supabase.auth.mfa.unenroll({ factorId: f.id });
      }
      const { data, error: e } = await supabase.auth.mfa.enroll({ factorType: "totp", friendlyName: `Kelvora-${Date.now()}` });
      if (e || !data) throw e ?? new Error("Could not start the set-up.");
      setEnrolment({ factorId: data.id, qr: data.totp.qr_code, secret: data.totp.secret });
    } catch (e) {
      setError(e instanceof Error ? e.message : "Could not start the set-up.");
    } finally {
      setBusy(false);
    }
  };

  const verify = async (entered = code) => {
    if (!enrolment || !isCompleteCode(entered) || busy) return;
    setBusy(true);
    setError(null);
    try {
      const { error: e } = await supabase.auth.mfa.challengeAndVerify({ factorId: enrolment.factorId, code: entered });
      if (e) {
        setError("Invalid code. Please try again.");
        setCode("");
        return;
      }
      if (user) await supabase.from("user_profiles").update({ mfa_enabled: true }).eq("id", user.id);
      setActive(true);
      toast({ title: "Two-factor authentication enabled successfully", variant: "success" });
      await refreshProfile();
      onDone?.();
    } catch {
      setError("Invalid code. Please try again.");
    } finally {
      setBusy(false);
    }
  };

  const cancel = async () => {
    if (enrolment) await supabase.auth.mfa.unenroll({ factorId: enrolment.factorId }).catch(() => undefined);
    setEnrolment(null);
    setCode("");
    setError(null);
  };

  if (active)
    return (
      <div className="mfa-enrol" role="status">
        <strong>MFA is Active</strong>
        <p className="muted">Your account is secured with two-factor authentication.</p>
      </div>
    );

  return (
    <div className="mfa-enrol">
      {!enrolment ? (
        <button type="button" className="btn btn-primary" onClick={() => void start()} disabled={busy}>
          Setup 2FA
        </button>
      ) : (
        <>
          <img src={enrolment.qr} alt="QR code for your authenticator app" width={160} height={160} />
          <code>Secret: {enrolment.secret}</code>
          <CodeEntry value={code} onChange={setCode} onComplete={(c) => void verify(c)} disabled={busy} />
          <button type="button" className="btn btn-primary" onClick={() => void verify()} disabled={busy || !isCompleteCode(code)}>
            {busy ? "Verifying..." : "Verify"}
          </button>
          <button type="button" className="btn" onClick={() => void cancel()} disabled={busy}>
            Cancel Setup
          </button>
        </>
      )}
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

/** Blocks the application until an authenticator is enrolled, when the account needs one. */
export function MfaEnrollmentModal() {
  const { mfaEnrollmentRequired, mfaPending, dismissMfaEnrollment, logout } = useAuthState();
  const open = mfaEnrollmentRequired && !mfaPending;
  useEffect(() => {
    if (!open) return;
    const before = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    return () => {
      document.body.style.overflow = before;
    };
  }, [open]);
  if (!open) return null;
  return (
    <AlertDialog.Root open>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="app-dialog-overlay" />
        <AlertDialog.Content className="app-dialog auth-dialog" onEscapeKeyDown={(e) => e.preventDefault()}>
          <AlertDialog.Title>MFA Required</AlertDialog.Title>
          <AlertDialog.Description>Your role requires two-factor authentication before you can access Kelvora.</AlertDialog.Description>
          <MfaEnrollmentPanel onDone={dismissMfaEnrollment} />
          <div className="auth-dialog-actions">
            <button type="button" className="btn" onClick={() => void logout()}>
              Sign out instead
            </button>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}

/** Signs an owner out after the business's idle time, warning in the last minute. */
export function IdleSignOutDialog() {
  const { user, profile, logout } = useAuthState();
  const policy = useSessionSecurityPolicy(profile?.business_id);
  const owner = !!user && !!profile && isOwnerRole(profile.role);
  const timeout = owner ? idleTimeoutSeconds(policy) : null;
  const { warningSeconds, stay } = useIdleSignOut(timeout, () => void logout());
  if (warningSeconds === null || warningSeconds > IDLE_WARNING_SECONDS) return null;
  return (
    <AlertDialog.Root open onOpenChange={(open) => !open && stay()}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="app-dialog-overlay" />
        <AlertDialog.Content className="app-dialog auth-dialog">
          <AlertDialog.Title>Are you still there?</AlertDialog.Title>
          <AlertDialog.Description>
            For your security, you'll be signed out due to inactivity in {warningSeconds}s.
          </AlertDialog.Description>
          <div className="app-actions">
            <button type="button" className="btn" onClick={() => void logout()}>
              Sign out now
            </button>
            <AlertDialog.Action className="btn btn-primary" onClick={stay}>
              Stay signed in
            </AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}

/** What the application content mounts once: the session check and the three dialogs. */
export function AuthOverlays() {
  useEffect(() => {
    void checkSessionOnMount();
  }, []);
  return (
    <>
      <TwoFactorDialog />
      <MfaEnrollmentModal />
      <IdleSignOutDialog />
    </>
  );
}
