import { initialSessionState, sessionReducer, type SessionEvent, type SessionState } from "./sessionMachine";
import { makeSession } from "./testBackend";

const session = makeSession("u1");
const signedIn: SessionState = { ...initialSessionState, loginLoading: false, user: session.user, session };

// [name, starting state, event, expected flags]
const cases: Array<[string, SessionState, SessionEvent, Partial<SessionState>]> = [
  ["restore without a session ends the check signed out", initialSessionState, { type: "restore_none" }, { loginLoading: false, user: null, session: null }],
  ["an unreadable store ends the check with its error", initialSessionState, { type: "restore_failed", error: "boom" }, { loginLoading: false, error: "boom", session: null }],
  ["a restored session signs in", initialSessionState, { type: "session", session }, { loginLoading: false, session, user: session.user, mfaPending: false }],
  ["a due second factor holds the session", signedIn, { type: "mfa_due" }, { mfaPending: true, session }],
  ["a second factor cannot be due without a session", { ...initialSessionState, loginLoading: false }, { type: "mfa_due" }, { mfaPending: false }],
  ["a verified code releases it", { ...signedIn, mfaPending: true }, { type: "mfa_done", session }, { mfaPending: false, session }],
  ["sign-out clears every session flag", { ...signedIn, mfaPending: true, mfaEnrollmentRequired: true, signupInProgress: true }, { type: "signed_out" },
    { user: null, session: null, loginLoading: false, mfaPending: false, mfaEnrollmentRequired: false, signupInProgress: false }],
  ["a refreshed session keeps a pending second factor", { ...signedIn, mfaPending: true }, { type: "session", session }, { mfaPending: true }],
  ["a failed sign-up clears its flag", { ...initialSessionState, signupInProgress: true }, { type: "signup_failed" }, { signupInProgress: false }],
  ["enrolment is required", signedIn, { type: "enrolment", required: true }, { mfaEnrollmentRequired: true }],
];

describe("owner session machine", () => {
  it.each(cases)("%s", (_name, start, event, expected) => {
    expect(sessionReducer(start, event)).toMatchObject(expected);
  });
});
