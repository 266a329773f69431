// Idle sign-out for owners whose business asks for it.
import { useCallback, useEffect, useRef, useState } from "react";

export interface IdlePolicy {
  idle_logout_enabled?: boolean | null;
  session_timeout_minutes?: unknown;
}

export const IDLE_WARNING_SECONDS = 60;
const ACTIVITY_EVENTS = ["mousemove", "mousedown", "keydown", "touchstart", "scroll", "wheel"] as const;

/** Seconds of inactivity before sign-out, or null when the policy does not ask for it. */
export function idleTimeoutSeconds(policy: IdlePolicy | null | undefined): number | null {
  if (!policy?.idle_logout_enabled) return null;
  const raw = policy.session_timeout_minutes;
  const minutes = raw === null || raw === undefined || raw === "" ? NaN : Number(raw);
  return Math.max(2, Number.isFinite(minutes) ? minutes : 30) * 60;
}

export interface IdleState {
  /** Seconds left, shown while the warning is up; null otherwise. */
  warningSeconds: number | null;
  stay: () => void;
}

export function useIdleSignOut(timeoutSeconds: number | null, signOut: () => void): IdleState {
  const lastActivity = useRef(Date.now());
  const lastMark = useRef(0);
  const signedOut = useRef(false);
  const [warningSeconds, setWarning] = useState<number | null>(null);
  const signOutRef = useRef(signOut);
  signOutRef.current = signOut;

  const stay = useCallback(() => {
    lastActivity.current = Date.now();
    setWarning(null);
  }, []);

  useEffect(() => {
    if (timeoutSeconds === null) {
      setWarning(null);
      return;
    }
    lastActivity.current = Date.now();
    signedOut.current = false;
    const onActivity = () => {
      const now = Date.now();
      if (now - lastMark.current < 1000) return;
      lastMark.current = now;
      lastActivity.current = now;
    };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onActivity, { passive: true });
    const tick = setInterval(() => {
      if (signedOut.current) return;
      const remaining = Math.ceil(timeoutSeconds - (Date.now() - lastActivity.current) / 1000);
      if (remaining <= 0) {
        signedOut.current = true;
        setWarning(null);
        signOutRef.current();
      } else {
        setWarning(remaining <= IDLE_WARNING_SECONDS ? remaining : null);
      }
    }, 1000);
    return () => {
      clearInterval(tick);
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onActivity);
    };
  }, [timeoutSeconds]);

  return { warningSeconds, stay };
}
