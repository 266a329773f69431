// The owner's session as a state machine: which events move it where.
import type { Session, User } from "./types";

export interface SessionState {
  user: User | null;
  session: Session | null;
  loginLoading: boolean;
  mfaPending: boolean;
  mfaEnrollmentRequired: boolean;
  signupInProgress: boolean;
  error: string | null;
}

export const initialSessionState: SessionState = {
  user: null,
  session: null,
  loginLoading: true,
  mfaPending: false,
  mfaEnrollmentRequired: false,
  signupInProgress: false,
  error: null,
};

export type SessionEvent =
  /** The stored session could not be read at all. */
  | { type: "restore_failed"; error: string }
  /** No stored session, or one the back end rejected. */
  | { type: "restore_none" }
  /** A session is in hand: restored, signed in, or announced by the client. */
  | { type: "session"; session: Session }
  | { type: "mfa_due" }
  | { type: "mfa_done"; session?: Session | null }
  | { type: "signed_out" }
  | { type: "signup_started" }
  | { type: "signup_failed" }
  | { type: "enrolment"; required: boolean };

export function sessionReducer(state: SessionState, event: SessionEvent): SessionState {
  switch (event.type) {
    case "restore_failed":
      return { ...state, loginLoading: false, error: event.error };
    case "restore_none":
      return { ...state, user: null, session: null, loginLoading: false };
    case "session":
      return { ...state, user: event.session.user, session: event.session, loginLoading: false };
    case "mfa_due":
      return state.session ? { ...state, mfaPending: true } : state;
    case "mfa_done":
      return event.session
        ? { ...state, mfaPending: false, session: event.session, user: event.session.user }
        : { ...state, mfaPending: false };
    case "signed_out":
      return {
        ...state,
        user: null,
        session: null,
        loginLoading: false,
        mfaPending: false,
        mfaEnrollmentRequired: false,
        signupInProgress: false,
      };
    case "signup_started":
      return { ...state, signupInProgress: true };
    case "signup_failed":
      return { ...state, signupInProgress: false };
    case "enrolment":
      return state.mfaEnrollmentRequired === event.required ? state : { ...state, mfaEnrollmentRequired: event.required };
  }
}
