// Sign-in service handlers. Answers carry the shapes and error codes the client library maps
// (invalid_credentials, email_not_confirmed, refresh_token_not_found, ...).
#include "auth/auth_api.hpp"

#include <sodium.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <regex>
#include <unordered_map>

#include "auth/accounts.hpp"
#include "auth/factors.hpp"
#include "auth/failure_throttle.hpp"
#include "auth/jwt.hpp"
#include "auth/passwords.hpp"
#include "auth/request_helpers.hpp"

namespace kelvora::auth {
namespace {

using http::ApiRequest;
using http::ApiResponse;
using http::auth_error;
using nlohmann::json;

// Confirmation codes kept on the user row are accepted for 24 hours after confirmation_sent_at;
// verify checks this.
constexpr long long kCodeLifetimeSeconds = 24 * 3600;

// SQL null becomes JSON null, and every other value goes through text().
json nullable(const db::Value& v) {
  if (std::holds_alternative<std::nullptr_t>(v)) return nullptr;
  return text(v);
}

// This column order fixes the indexes load_user reads, from 0 (id) to 9 (confirmation_code_hash).
// A change here needs the same change there.
constexpr const char* kUserColumns =
    "id, email, encrypted_password, email_confirmed_at, user_metadata, last_sign_in_at, "
    "created_at, updated_at,"
    " confirmation_sent_at, confirmation_code_hash";

struct UserRow {
  std::string id, email, password_hash, code_hash;
  db::Value confirmed_at, last_sign_in_at, confirmation_sent_at;
  std::string created_at, updated_at;
  json metadata = json::object();
};

// `where` is spliced into the SQL and only `key` is bound. Callers here pass fixed fragments,
// "email = ?" or "id = ?". Metadata that is not a JSON object leaves the empty object.
std::optional<UserRow> load_user(db::Connection& c, const char* where, const std::string& key) {
  auto rs =
      c.query(std::string("SELECT ") + kUserColumns + " FROM auth_users WHERE " + where, {key});
  if (rs.rows.empty()) return std::nullopt;
  auto& r = rs.rows[0];
  UserRow u;
  u.id = text(r[0]);
  u.email = text(r[1]);
  u.password_hash = text(r[2]);
  u.confirmed_at = r[3];
  auto m = json::parse(text(r[4]), nullptr, false);
  if (m.is_object()) u.metadata = m;
  u.last_sign_in_at = r[5];
  u.created_at = text(r[6]);
  u.updated_at = text(r[7]);
  u.confirmation_sent_at = r[8];
  u.code_hash = text(r[9]);
  return u;
}

// The role, audience, provider, empty phone and empty identities are constants. "factors" is added
// only when the list is non-empty, so user_json(u) alone never includes it.
json user_json(const UserRow& u, const json& factors = json::array()) {
  json j{{"id", u.id},
         {"aud", "authenticated"},
         {"role", "authenticated"},
         {"email", u.email},
         {"email_confirmed_at", nullable(u.confirmed_at)},
         {"confirmed_at", nullable(u.confirmed_at)},
         {"confirmation_sent_at", nullable(u.confirmation_sent_at)},
         {"last_sign_in_at", nullable(u.last_sign_in_at)},
         {"phone", ""},
         {"app_metadata", {{"provider", "email"}, {"providers", json::array({"email"})}}},
         {"user_metadata", u.metadata},
         {"identities", json::array()},
         {"created_at", u.created_at},
         {"updated_at", u.updated_at},
         {"is_anonymous", false}};
  if (!factors.empty()) j["factors"] = factors;
  return j;
}

// This overload looks the factors up on the given connection before building the object.
json user_json(db::Connection& c, const UserRow& u) {
  return user_json(u, user_factors(c, u.id));
}

// Every answer built here carries the same fixed API version header.
ApiResponse answer(int status, const json& body) {
  auto r = ApiResponse::json_body(status, body);
  r.headers.emplace_back("X-Supabase-Api-Version", "2024-01-01");
  return r;
}

std::string normalize_email(std::string e) {
  e.erase(0, e.find_first_not_of(" \t"));
  e.erase(e.find_last_not_of(" \t") + 1);
  for (auto& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return e;
}

// Only length is checked here. Under 6 characters gives weak_password with reason "length"; over
// 512 gives validation_failed.
void check_password_strength(const std::string& p) {
  if (p.size() < 6) {
    auto err = auth_error(422, "weak_password", "Password should be at least 6 characters.");
    err.body["weak_password"] = {{"reasons", json::array({"length"})}};
    throw err;
  }
  if (p.size() > 512) throw auth_error(422, "validation_failed", "Password is too long.");
}

// A new session: the access token, and a refresh token of which only the hash is kept.
// A new session records `method`; a continued one keeps the level and methods it has proven.
json issue_session(db::Connection& c, ServerContext& ctx, UserRow& u,
                   const std::string& session_id_in, const std::string& method) {
  // An empty id starts a session whose amr lists `method` with the current time. A given id only
  // has its refreshed_at moved.
  std::string session_id = session_id_in;
  if (session_id.empty()) {
    json amr = json::array({{{"method", method}, {"timestamp", now_seconds()}}});
    session_id = text(c.query("INSERT INTO auth_sessions (user_id, amr) VALUES (?, ?) RETURNING id",
                              {u.id, amr.dump()})
                          .rows[0][0]);
  } else {
    c.exec("UPDATE auth_sessions SET refreshed_at = now() WHERE id = ?", {session_id});
  }
  // aal and amr are read back from the row, so a continued session's token carries whatever level
  // its row holds. A missing row falls back to aal1, and an unreadable or empty amr falls back to
  // this method.
  auto level = c.query("SELECT aal, amr FROM auth_sessions WHERE id = ?", {session_id});
  std::string aal = level.rows.empty() ? "aal1" : text(level.rows[0][0]);
  json amr =
      level.rows.empty() ? json::array() : json::parse(text(level.rows[0][1]), nullptr, false);
  if (!amr.is_array() || amr.empty())
    amr = json::array({{{"method", method}, {"timestamp", now_seconds()}}});
  // Each call makes a new refresh token. Only its hash is stored, tied to the session and user, so
  // refresh_grant finds it by hashing what the client sends.
  std::string refresh = random_token();
  c.exec("INSERT INTO auth_refresh_tokens (token_hash, session_id, user_id) VALUES (?, ?, ?)",
         {token_hash(refresh), session_id, u.id});
  long long iat = now_seconds();
  // For example, access_token_seconds of 3600 gives exp = iat + 3600, which is reported both as
  // expires_in (3600) and expires_at (exp).
  long long exp = iat + ctx.access_token_seconds;
  json claims{{"aud", "authenticated"},
              {"exp", exp},
              {"iat", iat},
              {"iss", "kelvora-auth"},
              {"sub", u.id},
              {"email", u.email},
              {"phone", ""},
              {"role", "authenticated"},
              {"aal", aal},
              {"amr", amr},
              {"session_id", session_id},
              {"is_anonymous", false},
              {"app_metadata", {{"provider", "email"}, {"providers", json::array({"email"})}}},
              {"user_metadata", u.metadata}};
  return json{{"access_token", sign_jwt(claims, ctx.keys.jwt_secret())},
              {"token_type", "bearer"},
              {"expires_in", ctx.access_token_seconds},
              {"expires_at", exp},
              {"refresh_token", refresh},
              {"user", user_json(c, u)}};
}

// The code goes to two places: its hash on the user row, checked by verify, and the plain code in
// the outbox. Each call overwrites the row's hash, so only the newest code works there.
void send_code(db::Connection& c, const UserRow& u, const char* kind) {
  std::string code = random_code();
  c.exec(
      "UPDATE auth_users SET confirmation_code_hash = ?, confirmation_sent_at = now() WHERE id = ?",
      {token_hash(code), u.id});
  c.exec("INSERT INTO auth_email_outbox (email, kind, code) VALUES (?, ?, ?)",
         {u.email, kind, code});
  // The same code also answers "verify-signup-otp", with its attempt limit.
  record_code(c, u.email, u.id, code, CodePurpose::signup);
}

// With a CAPTCHA secret configured, sign-up and sign-in carry a token that passes it.
void check_captcha(const json& body, ServerContext& ctx) {
  // Settings are reread from the data directory on every request, and no secret means no check. A
  // missing captcha_token leaves the token empty, which fails once a secret is set because it has
  // no dots.
  auto settings = load_account_settings(ctx.data_dir);
  if (settings.captcha_secret.empty()) return;
  std::string token;
  if (body.contains("gotrue_meta_security") && body["gotrue_meta_security"].is_object())
    token = field(body["gotrue_meta_security"], "captcha_token");
  if (!captcha_passes(settings, token))
    throw auth_error(400, "captcha_failed", "captcha protection: request disallowed");
}

// Wrong sign-up confirmation codes per address.
FailureThrottle& code_throttle() {
  // The throttle is a function-local static shared by all requests, built with kCodeAttempts and a
  // 15-minute window.
  static FailureThrottle t(kCodeAttempts, std::chrono::minutes(15));
  return t;
}

// Format, password length and CAPTCHA are checked before hashing and before the write. An existing
// address found inside the write gives 422 user_already_exists. The user is reloaded after
// send_code so the answer shows confirmation_sent_at.
ApiResponse signup(const ApiRequest& req, ServerContext& ctx) {
  json body = parse_body(req);
  std::string email = normalize_email(field(body, "email"));
  std::string password = field(body, "password");
  static const std::regex email_re(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  if (!std::regex_match(email, email_re) || email.size() > 320)
    throw auth_error(400, "validation_failed", "Unable to validate email address: invalid format");
  check_password_strength(password);
  check_captcha(body, ctx);
  // "data" becomes user_metadata only when it is an object; anything else is dropped.
  json meta = body.contains("data") && body["data"].is_object() ? body["data"] : json::object();
  // The hash is computed outside the write closure, so the slow hashing does not run inside the
  // transaction.
  std::string hash = hash_password(password);
  json user;
  ctx.db->write([&](db::Connection& c) {
    if (load_user(c, "email = ?", email))
      throw auth_error(422, "user_already_exists", "User already registered");
    c.exec("INSERT INTO auth_users (email, encrypted_password, user_metadata) VALUES (?, ?, ?)",
           {email, hash, meta.dump()});
    auto u = load_user(c, "email = ?", email);
    send_code(c, *u, "signup");
    u = load_user(c, "email = ?", email);
    user = user_json(*u);
  });
  return answer(200, user);
}

ApiResponse resend(const ApiRequest& req, ServerContext& ctx) {
  json body = parse_body(req);
  std::string email = normalize_email(field(body, "email"));
  ctx.db->write([&](db::Connection& c) {
    // Unknown or already confirmed addresses get the same answer: nothing is revealed.
    auto u = load_user(c, "email = ?", email);
    // The hourly limit applies to every address, known or not. Codes go only to existing
    // unconfirmed users, and each one sent is recorded through send_code, so it counts towards the
    // next check.
    if (!may_issue_code(c, email, CodePurpose::signup))
      throw auth_error(429, "over_email_send_rate_limit",
                       "For security purposes, you can only request this a few times an hour.");
    if (u && std::holds_alternative<std::nullptr_t>(u->confirmed_at)) send_code(c, *u, "signup");
  });
  return answer(200, json::object());
}

// Only the types "signup" and "email" are accepted. The throttle is checked before any database
// work. The failure path writes nothing, and the failure is counted after the write returns.
ApiResponse verify(const ApiRequest& req, ServerContext& ctx) {
  json body = parse_body(req);
  std::string type = field(body, "type");
  if (type != "signup" && type != "email")
    throw auth_error(400, "validation_failed",
                     "Verification type \"" + type + "\" is not supported");
  std::string email = normalize_email(field(body, "email"));
  std::string code = field(body, "token");
  if (code_throttle().blocked(email))
    throw auth_error(429, "over_request_rate_limit",
                     "Too many verification attempts. Please try again later.");
  json session;
  bool wrong = false;
  ctx.db->write([&](db::Connection& c) {
    auto u = load_user(c, "email = ?", email);
    // A stored hash and six-character input are both required before the constant-time comparison
    // with the row's hash.
    bool ok = u && !u->code_hash.empty() && code.size() == 6;
    if (ok) {
      std::string h = token_hash(code);
      ok = sodium_memcmp(h.data(), u->code_hash.data(), h.size()) == 0 &&
           u->code_hash.size() == h.size();
    }
    if (ok) {
      // The cutoff is now minus 86400 s, formatted as UTC "YYYY-MM-DDTHH:MM:SS" and compared in
      // SQL with confirmation_sent_at. A code sent at 10:00 still passes at 09:59 the next day but
      // not at 10:01.
      auto age = c.query("SELECT 1 FROM auth_users WHERE id = ? AND confirmation_sent_at >= ?",
                         {u->id, [&] {
                            long long t = now_seconds() - kCodeLifetimeSeconds;
                            std::time_t tt = t;
                            std::tm tm{};
                            gmtime_r(&tt, &tm);
                            char buf[32];
                            std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
                            return std::string(buf);
                          }()});
      ok = !age.rows.empty();
    }
    if (!ok) {
      wrong = true;
      return;
    }
    // COALESCE keeps the first confirmation time on a repeat. Clearing the hash makes the row's
    // code usable once. The reload lets the session show the new times.
    c.exec(
        "UPDATE auth_users SET email_confirmed_at = COALESCE(email_confirmed_at, now()), "
        "confirmation_code_hash = NULL,"
        " last_sign_in_at = now(), updated_at = now() WHERE id = ?",
        {u->id});
    u = load_user(c, "id = ?", u->id);
    session = issue_session(c, ctx, *u, "", "otp");
  });
  if (wrong) {
    // The throttle is updated only after the write finishes, whether the code failed or succeeded.
    code_throttle().failed(email);
    throw auth_error(403, "otp_expired", "Token has expired or is invalid");
  }
  code_throttle().succeeded(email);
  return answer(200, session);
}

// Failed password sign-ins per address.
FailureThrottle& throttle() {
  // The limit is ten failed password sign-ins per address within a 15-minute window.
  static FailureThrottle t(10, std::chrono::minutes(15));
  return t;
}

// No token for an account whose profile is not active yet or whose staff accounts are all
// switched off.
void refuse_closed_account(db::Connection& c, const std::string& user_id) {
  // "email_not_confirmed" maps to that error; any other non-empty reason becomes 400 user_banned.
  std::string why = account_refusal(c, user_id);
  if (why == "email_not_confirmed")
    throw auth_error(400, "email_not_confirmed", "Email not confirmed");
  if (!why.empty()) throw auth_error(400, "user_banned", "This account has been deactivated");
}

// The throttle and CAPTCHA run before any lookup. An unknown address still runs verify_dummy and
// counts a failure, so it gets the same error as a wrong password.
ApiResponse password_grant(const json& body, ServerContext& ctx) {
  std::string email = normalize_email(field(body, "email"));
  std::string password = field(body, "password");
  if (throttle().blocked(email))
    throw auth_error(429, "over_request_rate_limit",
                     "Too many sign-in attempts. Please try again later.");
  check_captcha(body, ctx);
  std::optional<UserRow> u;
  ctx.db->read([&](db::Connection& c) { u = load_user(c, "email = ?", email); });
  if (!u) {
    verify_dummy(password);
    throttle().failed(email);
    throw auth_error(400, "invalid_credentials", "Invalid login credentials");
  }
  if (!verify_password(u->password_hash, password)) {
    throttle().failed(email);
    throw auth_error(400, "invalid_credentials", "Invalid login credentials");
  }
  // Success is recorded as soon as the password matches, before the confirmation and account
  // checks. A correct password on an unconfirmed account therefore still counts as a success.
  throttle().succeeded(email);
  if (std::holds_alternative<std::nullptr_t>(u->confirmed_at))
    throw auth_error(400, "email_not_confirmed", "Email not confirmed");
  json session;
  // The closed-account check runs in the same write that issues the session, not in the earlier
  // read.
  ctx.db->write([&](db::Connection& c) {
    refuse_closed_account(c, u->id);
    c.exec("UPDATE auth_users SET last_sign_in_at = now() WHERE id = ?", {u->id});
    u = load_user(c, "id = ?", u->id);
    session = issue_session(c, ctx, *u, "", "password");
  });
  return answer(200, session);
}

// Each refresh token works once: it is revoked and a new one is issued for the same session id,
// which keeps the session's level and methods.
ApiResponse refresh_grant(const json& body, ServerContext& ctx) {
  std::string token = field(body, "refresh_token");
  json session;
  bool reused = false;
  ctx.db->write([&](db::Connection& c) {
    auto rs = c.query(
        "SELECT id, session_id, user_id, revoked FROM auth_refresh_tokens WHERE token_hash = ?",
        {token_hash(token)});
    if (rs.rows.empty())
      throw auth_error(400, "refresh_token_not_found",
                       "Invalid Refresh Token: Refresh Token Not Found");
    auto& r = rs.rows[0];
    // The reuse error is thrown only after the write closure returns, so the session deletion runs
    // inside the write without an exception inside it.
    if (std::get<std::int64_t>(r[3]) != 0) {
      // A rotated token came back: someone holds a copy. End the whole session.
      c.exec("DELETE FROM auth_sessions WHERE id = ?", {r[1]});
      reused = true;
      return;
    }
    c.exec("UPDATE auth_refresh_tokens SET revoked = TRUE WHERE id = ?", {r[0]});
    auto u = load_user(c, "id = ?", text(r[2]));
    if (!u)
      throw auth_error(400, "refresh_token_not_found",
                       "Invalid Refresh Token: Refresh Token Not Found");
    refuse_closed_account(c, u->id);
    // "password" matters only when the session row has no usable amr.
    session = issue_session(c, ctx, *u, text(r[1]), "password");
  });
  if (reused)
    throw auth_error(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
  return answer(200, session);
}

// The signed-in user behind the request's access token, with a live session.
struct Bearer {
  json claims;
  std::string user_id, session_id;
};

// Both "Bearer " and "bearer " are 7 characters, hence substr(7). The token must verify under
// jwt_secret and have role "authenticated" and a sub. session_id may be empty. Whether the session
// exists is left to require_session.
Bearer bearer(const ApiRequest& req, ServerContext& ctx) {
  std::string authz = req.header("authorization");
  if (authz.rfind("Bearer ", 0) != 0 && authz.rfind("bearer ", 0) != 0)
    throw auth_error(401, "no_authorization", "This endpoint requires a Bearer token");
  auto check = verify_jwt(authz.substr(7), ctx.keys.jwt_secret());
  if (!check.ok)
    throw auth_error(401, "bad_jwt",
                     "invalid JWT: unable to parse or verify signature, " + check.error);
  if (check.payload.value("role", "") != "authenticated" || !check.payload.contains("sub"))
    throw auth_error(401, "bad_jwt", "invalid JWT: not a user token");
  Bearer b{check.payload, check.payload.value("sub", ""), check.payload.value("session_id", "")};
  return b;
}

// The session must exist and belong to the token's user. Once logout deletes the row, tokens of
// that session fail here even though their signature still verifies.
void require_session(db::Connection& c, const Bearer& b) {
  if (c.query("SELECT 1 FROM auth_sessions WHERE id = ? AND user_id = ?", {b.session_id, b.user_id})
          .rows.empty())
    throw auth_error(403, "session_not_found",
                     "Session from session_id claim in JWT does not exist");
}

ApiResponse get_user(const ApiRequest& req, ServerContext& ctx) {
  Bearer b = bearer(req, ctx);
  json user;
  ctx.db->read([&](db::Connection& c) {
    require_session(c, b);
    auto u = load_user(c, "id = ?", b.user_id);
    if (!u) throw auth_error(403, "user_not_found", "User from sub claim in JWT does not exist");
    user = user_json(c, *u);
  });
  return answer(200, user);
}

// A new password is length-checked and hashed before the transaction. Attempts to change e-mail or
// phone are refused before any write.
ApiResponse update_user(const ApiRequest& req, ServerContext& ctx) {
  Bearer b = bearer(req, ctx);
  json body = parse_body(req);
  std::optional<std::string> new_hash;
  if (body.contains("password")) {
    std::string p = field(body, "password");
    check_password_strength(p);
    new_hash = hash_password(p);
  }
  if (body.contains("email") || body.contains("phone"))
    throw auth_error(422, "validation_failed",
                     "Changing the e-mail address or phone number is not available");
  json user;
  ctx.db->write([&](db::Connection& c) {
    require_session(c, b);
    auto u = load_user(c, "id = ?", b.user_id);
    if (!u) throw auth_error(403, "user_not_found", "User from sub claim in JWT does not exist");
    // A user with a verified factor may change the password only from a session at aal2 or one
    // with a trusted device.
    if (new_hash) {
      bool has_factor =
          !c.query("SELECT 1 FROM auth_mfa_factors WHERE user_id = ? AND status = 'verified'",
                   {u->id})
               .rows.empty();
      auto level =
          c.query("SELECT aal, trusted_device_id FROM auth_sessions WHERE id = ?", {b.session_id});
      bool passed =
          !level.rows.empty() && (text(level.rows[0][0]) == "aal2" ||
                                  !std::holds_alternative<std::nullptr_t>(level.rows[0][1]));
      if (has_factor && !passed)
        throw auth_error(403, "insufficient_aal",
                         "AAL2 session is required to update the password");
      c.exec("UPDATE auth_users SET encrypted_password = ?, updated_at = now() WHERE id = ?",
             {*new_hash, u->id});
      // Other sessions signed in with the old password end here.
      c.exec("DELETE FROM auth_sessions WHERE user_id = ? AND id <> ?", {u->id, b.session_id});
    }
    // merge_patch lets null values in "data" delete metadata keys, while other values add or
    // replace them.
    if (body.contains("data") && body["data"].is_object()) {
      json meta = u->metadata;
      meta.merge_patch(body["data"]);
      c.exec("UPDATE auth_users SET user_metadata = ?, updated_at = now() WHERE id = ?",
             {meta.dump(), u->id});
    }
    // The user is reloaded so the answer reflects both updates above.
    user = user_json(c, *load_user(c, "id = ?", b.user_id));
  });
  return answer(200, user);
}

ApiResponse logout(const ApiRequest& req, ServerContext& ctx) {
  Bearer b = bearer(req, ctx);
  // The scope defaults to "global", which ends every session of the user, this one included.
  // "local" ends only this session, and "others" ends all but this one. The answer is 204 with no
  // body.
  std::string scope = req.param("scope") ? *req.param("scope") : "global";
  if (scope != "global" && scope != "local" && scope != "others")
    throw auth_error(400, "validation_failed", "Unsupported sign-out scope \"" + scope + "\"");
  ctx.db->write([&](db::Connection& c) {
    if (scope == "global")
      c.exec("DELETE FROM auth_sessions WHERE user_id = ?", {b.user_id});
    else if (scope == "local")
      c.exec("DELETE FROM auth_sessions WHERE id = ? AND user_id = ?", {b.session_id, b.user_id});
    else
      c.exec("DELETE FROM auth_sessions WHERE user_id = ? AND id <> ?", {b.user_id, b.session_id});
  });
  ApiResponse r;
  r.status = 204;
  return r;
}

}  // namespace

// Signs a user in by id without a password, stamping last_sign_in_at and starting a new session
// that records `method`.
json new_session(db::Connection& c, ServerContext& ctx, const std::string& user_id,
                 const std::string& method) {
  auto u = load_user(c, "id = ?", user_id);
  if (!u) throw auth_error(403, "user_not_found", "User does not exist");
  c.exec("UPDATE auth_users SET last_sign_in_at = now() WHERE id = ?", {user_id});
  u = load_user(c, "id = ?", user_id);
  return issue_session(c, ctx, *u, "", method);
}

// Issues fresh tokens for an existing session id, keeping the level and methods stored on that
// session.
json session_for(db::Connection& c, ServerContext& ctx, const std::string& user_id,
                 const std::string& session_id) {
  auto u = load_user(c, "id = ?", user_id);
  if (!u) throw auth_error(403, "user_not_found", "User from sub claim in JWT does not exist");
  return issue_session(c, ctx, *u, session_id, "password");
}

// The email is taken from the user row, not from the token's claims, after the session has been
// confirmed live.
SignedIn signed_in(const ApiRequest& req, ServerContext& ctx) {
  Bearer b = bearer(req, ctx);
  SignedIn s{b.claims, b.user_id, b.session_id, ""};
  ctx.db->read([&](db::Connection& c) {
    require_session(c, b);
    auto u = load_user(c, "id = ?", b.user_id);
    if (!u) throw auth_error(403, "user_not_found", "User from sub claim in JWT does not exist");
    s.email = u->email;
  });
  return s;
}

ApiResponse auth_answer(int status, const json& body) {
  return answer(status, body);
}

ApiResponse handle_auth(const ApiRequest& req, ServerContext& ctx) {
  // The "/auth/v1" prefix is cut off before matching. For example, "/auth/v1/factors/abc" becomes
  // "/factors/abc" and goes to handle_factors.
  std::string_view path = std::string_view(req.path).substr(std::string_view("/auth/v1").size());
  const std::string& m = req.method;
  try {
    if (path == "/signup" && m == "POST") return signup(req, ctx);
    if (path == "/token" && m == "POST") {
      // grant_type comes from the query string, and the body is parsed before choosing between the
      // two grants.
      std::string grant = req.param("grant_type") ? *req.param("grant_type") : "";
      json body = parse_body(req);
      if (grant == "password") return password_grant(body, ctx);
      if (grant == "refresh_token") return refresh_grant(body, ctx);
      throw auth_error(400, "validation_failed", "Unsupported grant type \"" + grant + "\"");
    }
    if (path == "/verify" && m == "POST") return verify(req, ctx);
    if (path == "/resend" && m == "POST") return resend(req, ctx);
    if (path == "/user" && m == "GET") return get_user(req, ctx);
    if (path == "/user" && m == "PUT") return update_user(req, ctx);
    if (path == "/logout" && m == "POST") return logout(req, ctx);
    if (path == "/factors" || path.rfind("/factors/", 0) == 0) return handle_factors(req, ctx);
    if (path == "/health" && m == "GET")
      return answer(200, json{{"name", "kelvora-auth"}, {"description", "ok"}});
  } catch (const db::DbError& e) {
    // A unique violation, for example two sign-ups for one address passing the earlier lookup
    // together, is reported as user_already_exists. Any other database error becomes a generic
    // 500.
    if (e.kind == db::DbError::Kind::unique_violation)
      throw auth_error(422, "user_already_exists", "User already registered");
    throw auth_error(500, "unexpected_failure", "Database error");
  }
  // An unmatched path, or a known path with another method, falls through to 404.
  throw auth_error(404, "not_found", "No sign-in endpoint at " + std::string(path));
}

}  // namespace kelvora::auth
