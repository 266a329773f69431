import { isAuthError } from "./authErrors";

describe("isAuthError", () => {
  it.each<[string, unknown, boolean]>([
    ["status 401", { status: 401, message: "whatever" }, true],
    ["status 403 without token wording", { status: 403, message: "permission denied for table invoices" }, true],
    ["statusCode 401 as text", { statusCode: "401", message: "x" }, true],
    ["code 403", { code: 403, message: "x" }, true],
    ["status wins over code", { status: 500, code: 401, message: "boom" }, false],
    ["PostgREST expired token", { code: "PGRST303", message: "JWT expired" }, true],
    ["server: invalid JWT", { message: "invalid JWT: unable to parse or verify signature, token is malformed" }, true],
    ["server: user of token gone", { message: "User from sub claim in JWT does not exist" }, true],
    ["server: bearer token required", { message: "This endpoint requires a Bearer token" }, true],
    ["client: session missing", { name: "AuthSessionMissingError", message: "Auth session missing!", status: 400 }, true],
    ["client: bad refresh token", { message: "Invalid Refresh Token: Refresh Token Not Found", status: 400 }, true],
    ["client: invalid claim", { message: "invalid claim: missing sub claim" }, true],
    ["client: bad signature", { message: "Token signature is invalid" }, true],
    ["unauthorized", { message: "Unauthorized" }, true],
    ["not authorized", { message: "User not authorized for this store" }, true],
    ["plain string", "JWT expired", true],
    ["HTML page parsed as JSON", { message: "Unexpected token '<', \"<!DOCTYPE \"... is not valid JSON" }, false],
    ["old JSON parse wording", new SyntaxError("Unexpected token < in JSON at position 0"), false],
    ["idempotency token clash", { code: "23505", message: "duplicate key value violates unique constraint \"sales_token_key\"" }, false],
    ["network failure", new TypeError("Failed to fetch"), false],
    ["server error", { status: 500, message: "internal server error" }, false],
    ["null", null, false],
    ["undefined", undefined, false],
  ])("%s", (_name, error, expected) => {
    expect(isAuthError(error)).toBe(expected);
  });
});
