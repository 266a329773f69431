// TOTP factors. A verified code moves the session to "aal2" and adds "totp" to its methods;
// each time step is accepted once per factor, and wrong codes are limited per factor.
#include "auth/factors.hpp"
#include "auth/failure_throttle.hpp"
#include "auth/request_helpers.hpp"

#include <sodium.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "auth/totp.hpp"

namespace kelvora::auth {
namespace {

using http::ApiRequest;
using http::ApiResponse;
using http::auth_error;
using nlohmann::json;

// Challenge lifetime in seconds: challenge() stores now + 300 as expires_at, and verify() rejects
// the challenge once that time has passed.
constexpr long long kChallengeSeconds = 300;
// Cap on factors a user may hold in the 'unverified' state; while ten are pending, enroll()
// refuses an eleventh.
constexpr size_t kMaxUnverified = 10;

// Wrong codes per factor, so six digits cannot be tried through.
FailureThrottle& throttle() {
  // A function-local static, so every request in the process shares one throttle keyed by factor
  // id. Five wrong codes within five minutes block verify calls for that factor until the oldest
  // failure ages out.
  static FailureThrottle t(5, std::chrono::minutes(5));
  return t;
}

// One factor row as verify() and unenroll() need it: sealed is the encrypted TOTP secret, and
// last_step is the newest time step already accepted.
struct Factor {
  std::string id, status, sealed;
  std::int64_t last_step = 0;
};

// Looks the factor up by id and owner together, so another user's factor answers 404 just like a
// missing one. A non-integer last_step, such as NULL before the first verification, is read as 0,
// which any matched step exceeds.
Factor own_factor(db::Connection& c, const std::string& factor_id, const std::string& user_id) {
  auto rs = c.query(
      "SELECT id, status, secret_sealed, last_step FROM auth_mfa_factors WHERE id = ? AND "
      "user_id = ?",
      {factor_id, user_id});
  if (rs.rows.empty()) throw auth_error(404, "mfa_factor_not_found", "Factor not found");
  auto& r = rs.rows[0];
  Factor f{text(r[0]), text(r[1]), text(r[2]), 0};
  if (auto* n = std::get_if<std::int64_t>(&r[3])) f.last_step = *n;
  return f;
}

// Returns an empty string when the session row is gone; that never equals "aal2", so both AAL
// checks refuse.
std::string session_aal(db::Connection& c, const std::string& session_id) {
  auto rs = c.query("SELECT aal FROM auth_sessions WHERE id = ?", {session_id});
  return rs.rows.empty() ? std::string() : text(rs.rows[0][0]);
}

bool has_verified(db::Connection& c, const std::string& user_id) {
  return !c.query("SELECT 1 FROM auth_mfa_factors WHERE user_id = ? AND status = 'verified'",
                  {user_id})
              .rows.empty();
}

// POST /factors. The secret is created and sealed outside the transaction. The database receives
// only the sealed form, while the caller gets the base32 secret, the URI and the QR code to load
// into an authenticator.
ApiResponse enroll(const ApiRequest& req, ServerContext& ctx) {
  SignedIn who = signed_in(req, ctx);
  json body = parse_body(req);
  std::string type = field(body, "factor_type");
  if (type != "totp")
    throw auth_error(422, "mfa_factor_type_unsupported", "Only TOTP factors can be enrolled");
  std::string name = field(body, "friendly_name");
  if (name.size() > 200) throw auth_error(422, "validation_failed", "Friendly name is too long");
  std::string issuer = field(body, "issuer");
  // An empty or over-long issuer falls back to the default label instead of failing the request.
  if (issuer.empty() || issuer.size() > 100) issuer = "Kelvora";

  // 20 random bytes (160 bits), which base32 turns into 32 characters for the authenticator.
  std::string secret(20, '\0');
  randombytes_buf(secret.data(), secret.size());
  std::string b32 = base32_encode(secret);
  std::string sealed = seal_secret(secret, ctx.keys.jwt_secret());
  // Wipes the plain secret once both the base32 copy and the sealed copy exist.
  sodium_memzero(secret.data(), secret.size());

  std::string id;
  ctx.db->write([&](db::Connection& c) {
    // A second factor is added only by someone who has already passed the first one.
    if (has_verified(c, who.user_id) && session_aal(c, who.session_id) != "aal2")
      throw auth_error(403, "insufficient_aal", "AAL2 required to enroll a new factor");
    // Counted inside the same write as the insert, so the limit check and the new row belong to
    // one transaction.
    auto pending =
        c.query("SELECT count(*) FROM auth_mfa_factors WHERE user_id = ? AND status = 'unverified'",
                {who.user_id});
    if (std::get<std::int64_t>(pending.rows[0][0]) >= static_cast<std::int64_t>(kMaxUnverified))
      throw auth_error(422, "too_many_enrolled_mfa_factors",
                       "Too many unverified factors; remove one before enrolling another");
    // An empty friendly name is stored as NULL rather than as an empty string.
    id = text(c.query("INSERT INTO auth_mfa_factors (user_id, friendly_name, factor_type, "
                      "secret_sealed) VALUES (?, ?, 'totp', ?) RETURNING id",
                      {who.user_id, name.empty() ? db::Value(nullptr) : db::Value(name), sealed})
                  .rows[0][0]);
  });
  std::string uri = otpauth_uri(issuer, who.email, b32);
  return auth_answer(200,
                     json{{"id", id},
                          {"type", "totp"},
                          {"friendly_name", name},
                          {"totp", {{"qr_code", qr_svg(uri)}, {"secret", b32}, {"uri", uri}}}});
}

// POST /factors/{id}/challenge. Checks ownership, then clears expired challenges of every factor,
// then issues a challenge bound to this factor and to the caller's session. verify() only finds it
// from that same session.
ApiResponse challenge(const ApiRequest& req, ServerContext& ctx, const std::string& factor_id) {
  SignedIn who = signed_in(req, ctx);
  json out;
  ctx.db->write([&](db::Connection& c) {
    own_factor(c, factor_id, who.user_id);
    c.exec("DELETE FROM auth_mfa_challenges WHERE expires_at < ?",
           {static_cast<std::int64_t>(now_seconds())});
    long long expires = now_seconds() + kChallengeSeconds;
    std::string id = text(c.query("INSERT INTO auth_mfa_challenges (factor_id, session_id, "
                                  "expires_at) VALUES (?, ?, ?) RETURNING id",
                                  {factor_id, who.session_id, static_cast<std::int64_t>(expires)})
                              .rows[0][0]);
    out = json{{"id", id}, {"type", "totp"}, {"expires_at", expires}};
  });
  return auth_answer(200, out);
}

// POST /factors/{id}/verify. The throttle is checked before any database work. A wrong code leaves
// the lambda by return with the wrong flag set; the failure is charged and the 422 thrown only
// after the write.
ApiResponse verify(const ApiRequest& req, ServerContext& ctx, const std::string& factor_id) {
  SignedIn who = signed_in(req, ctx);
  json body = parse_body(req);
  std::string challenge_id = field(body, "challenge_id");
  std::string code = field(body, "code");
  if (throttle().blocked(factor_id))
    throw auth_error(429, "over_request_rate_limit",
                     "Too many verification attempts. Please try again later.");
  json session;
  bool wrong = false;
  ctx.db->write([&](db::Connection& c) {
    Factor f = own_factor(c, factor_id, who.user_id);
    auto ch = c.query(
        "SELECT expires_at, used FROM auth_mfa_challenges WHERE id = ? AND factor_id = ? AND "
        "session_id = ?",
        {challenge_id, factor_id, who.session_id});
    if (ch.rows.empty()) throw auth_error(404, "mfa_challenge_not_found", "Challenge not found");
    // An expired challenge and an already-used one both answer 422. Because used is set on
    // success, each challenge verifies at most once.
    if (std::get<std::int64_t>(ch.rows[0][0]) < now_seconds() ||
        std::get<std::int64_t>(ch.rows[0][1]) != 0)
      throw auth_error(422, "mfa_challenge_expired",
                       "MFA challenge has expired, verify against another challenge or create a "
                       "new challenge.");
    auto secret = open_secret(f.sealed, ctx.keys.jwt_secret());
    // A secret that cannot be opened is a server fault, not a wrong code, so it surfaces as
    // runtime_error and is not charged to the throttle.
    if (!secret) throw std::runtime_error("factor secret cannot be opened");
    // totp_match yields the matched time step, if any, and the step is stored as last_step.
    // Example: a code accepted at step 100 stores 100; resubmitting it matches 100 again and is
    // refused, since 100 <= 100.
    auto step = totp_match(*secret, code, now_seconds());
    sodium_memzero(secret->data(), secret->size());
    // A step at or before the last accepted one is a code already used (or an older one).
    if (!step || *step <= f.last_step) {
      wrong = true;
      return;
    }
    // The challenge is marked used only on success, so a wrong code leaves it usable until it
    // expires or the throttle blocks the factor.
    c.exec("UPDATE auth_mfa_challenges SET used = TRUE WHERE id = ?", {challenge_id});
    c.exec(
        "UPDATE auth_mfa_factors SET status = 'verified', last_step = ?, updated_at = now() "
        "WHERE id = ?",
        {*step, factor_id});
    // The methods list is rebuilt with a fresh totp entry first and earlier non-totp entries after
    // it, e.g. [{password}] becomes [{totp, now}, {password}]. Any older totp entry and any
    // non-object item are dropped. If amr does not parse, the result is not an array and only the
    // new totp entry remains.
    auto amr_row = c.query("SELECT amr FROM auth_sessions WHERE id = ?", {who.session_id});
    json amr = amr_row.rows.empty() ? json::array()
                                    : json::parse(text(amr_row.rows[0][0]), nullptr, false);
    json next = json::array({{{"method", "totp"}, {"timestamp", now_seconds()}}});
    if (amr.is_array())
      for (auto& m : amr)
        if (m.is_object() && m.value("method", "") != "totp") next.push_back(m);
    c.exec("UPDATE auth_sessions SET aal = 'aal2', amr = ? WHERE id = ?",
           {next.dump(), who.session_id});
    // Issues new tokens for the same session so they carry aal2 and the updated methods.
    session = session_for(c, ctx, who.user_id, who.session_id);
  });
  if (wrong) {
    throttle().failed(factor_id);
    throw auth_error(422, "mfa_verification_failed", "Invalid TOTP code entered");
  }
  return auth_answer(200, session);
}

// DELETE /factors/{id}. An unverified factor can be removed at any level; a verified one needs an
// aal2 session.
ApiResponse unenroll(const ApiRequest& req, ServerContext& ctx, const std::string& factor_id) {
  SignedIn who = signed_in(req, ctx);
  ctx.db->write([&](db::Connection& c) {
    Factor f = own_factor(c, factor_id, who.user_id);
    // Removing a working factor needs that factor level, or a stolen password would undo it.
    if (f.status == "verified" && session_aal(c, who.session_id) != "aal2")
      throw auth_error(403, "insufficient_aal", "AAL2 required to unenroll verified factor");
    c.exec("DELETE FROM auth_mfa_factors WHERE id = ?", {factor_id});
  });
  return auth_answer(200, json{{"id", factor_id}});
}

}  // namespace

// Ordered by created_at and then id, so factors created at the same instant still list in a stable
// order.
json user_factors(db::Connection& c, const std::string& user_id) {
  json out = json::array();
  auto rs = c.query(
      "SELECT id, friendly_name, factor_type, status, created_at, updated_at FROM "
      "auth_mfa_factors WHERE user_id = ? ORDER BY created_at, id",
      {user_id});
  for (auto& r : rs.rows)
    out.push_back(json{{"id", text(r[0])},
                       {"friendly_name", text(r[1])},
                       {"factor_type", text(r[2])},
                       {"status", text(r[3])},
                       {"created_at", text(r[4])},
                       {"updated_at", text(r[5])}});
  return out;
}

// Routes on the path after "/auth/v1". Example: "/auth/v1/factors/abc/verify" gives rest
// "abc/verify", id "abc" and action "/verify"; "/auth/v1/factors/abc" gives an empty action, which
// only DELETE uses.
ApiResponse handle_factors(const ApiRequest& req, ServerContext& ctx) {
  std::string_view path = std::string_view(req.path).substr(std::string_view("/auth/v1").size());
  const std::string& m = req.method;
  if (path == "/factors" && m == "POST") return enroll(req, ctx);
  // std::min keeps substr in range when the path is shorter than "/factors/"; rest is then empty
  // and the id check rejects it.
  std::string_view rest = path.substr(std::min(path.size(), std::string_view("/factors/").size()));
  auto slash = rest.find('/');
  std::string id(rest.substr(0, slash));
  std::string_view action = slash == std::string_view::npos ? "" : rest.substr(slash);
  // "recovery-codes" is refused as an id, so that path never reaches the factor handlers.
  if (id.empty() || id == "recovery-codes")
    throw auth_error(404, "not_found", "No factor endpoint at " + std::string(path));
  if (action == "/challenge" && m == "POST") return challenge(req, ctx, id);
  if (action == "/verify" && m == "POST") return verify(req, ctx, id);
  if (action.empty() && m == "DELETE") return unenroll(req, ctx, id);
  throw auth_error(404, "not_found", "No factor endpoint at " + std::string(path));
}

}  // namespace kelvora::auth
