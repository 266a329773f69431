// Which back-end failures mean "your sign-in is no longer valid". Callers sign the user out on
// these, so the message test names the authentication phrases the back end and the auth client
// actually produce rather than any mention of "token": a JSON parse error such as
// "Unexpected token '<'" from an HTML error page is a transport fault, not a lost session.

const AUTH_MESSAGE = new RegExp(
  [
    "\\bjwt\\b", // "JWT expired", "invalid JWT: …", "… claim in JWT does not exist", "Invalid JWT structure"
    "auth session missing",
    "auth session or user missing",
    "session[_ ](?:not[_ ]found|expired)",
    "invalid refresh token",
    "refresh[_ ]token[_ ](?:not[_ ]found|already[_ ]used)",
    "invalid claim",
    "signature is invalid",
    "invalid (?:jwt )?signature",
    "requires a bearer token",
    "unauthori[sz]ed",
    "not\\s*authori[sz]ed",
  ].join("|"),
  "i",
);

// PostgREST's codes for a rejected or expired bearer token.
const AUTH_CODES = new Set(["PGRST301", "PGRST302", "PGRST303", "bad_jwt", "session_not_found", "session_expired", "refresh_token_not_found", "refresh_token_already_used", "no_authorization"]);

function statusOf(e: Record<string, unknown>): unknown {
  if (e.status !== undefined && e.status !== null) return e.status;
  if (e.statusCode !== undefined && e.statusCode !== null) return e.statusCode;
  return e.code;
}

export function isAuthError(error: unknown): boolean {
  if (!error || typeof error !== "object") {
    return typeof error === "string" && AUTH_MESSAGE.test(error);
  }
  const e = error as Record<string, unknown>;
  const status = Number(statusOf(e));
  if (status === 401 || status === 403) return true;
  if (typeof e.code === "string" && AUTH_CODES.has(e.code)) return true;
  return typeof e.message === "string" && AUTH_MESSAGE.test(e.message);
}
