// Sign-in functions: staff sign-in by code or e-mail, the account-active check, trusted
// devices, the signed-in password change and the spreadsheet integration's token exchange.
#include <chrono>

#include "auth/accounts.hpp"
#include "auth/factors.hpp"
#include "auth/failure_throttle.hpp"
#include "auth/passwords.hpp"
#include "auth/request_helpers.hpp"
#include "functions/args.hpp"

namespace kelvora::functions {
namespace {

using nlohmann::json;

// Failed staff sign-ins per code or address.
auth::FailureThrottle& staff_throttle() {
  // One throttle shared by every staff sign-in, keyed by the normalized code or address and built
  // on first use.
  static auth::FailureThrottle t(10, std::chrono::minutes(15));
  return t;
}

// Strips spaces, tabs, CR and LF at both ends. An all-whitespace string becomes empty: the first
// erase clears it, and npos + 1 wraps to 0 in the second.
std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

json staff_login(FunctionCall& call) {
  json body = body_object(call);
  // The limit allows 320 bytes because the field may hold an e-mail address as well as a staff
  // code.
  std::string who = trimmed(text_member(body, "staff_code", 320));
  std::string password = text_member(body, "password", 600);
  if (who.empty() || password.empty())
    throw FunctionError(400, "Staff code and password are required.");
  // This one normalized key is used for blocked, failed and succeeded alike, whichever form was
  // typed.
  std::string key = auth::normalized_email(who);
  if (staff_throttle().blocked(key))
    throw FunctionError(429, "Too many sign-in attempts. Please try again later.");

  // Staff codes are unique across businesses for new accounts; older duplicates are told
  // apart by the password.
  db::ResultSet candidates;
  call.ctx.db->read([&](db::Connection& c) {
    // An '@' switches to an exact match on the normalized address; otherwise the staff code is
    // compared case-insensitively using the trimmed input. Either way, at most five candidates are
    // read.
    if (who.find('@') != std::string::npos)
      candidates = c.query(
          "SELECT DISTINCT u.id, u.encrypted_password FROM auth_users u JOIN staff_accounts s ON "
          "s.user_id = u.id WHERE u.email = ? LIMIT 5",
          {key});
    else
      candidates = c.query(
          "SELECT DISTINCT u.id, u.encrypted_password FROM staff_accounts s JOIN auth_users u ON "
          "u.id = s.user_id WHERE upper(s.staff_code) = upper(?) LIMIT 5",
          {who});
  });
  std::string user;
  // The first candidate whose stored hash verifies against the password wins; the others are not
  // tried.
  for (const auto& r : candidates.rows)
    if (auth::verify_password(auth::text(r[1]), password)) {
      user = auth::text(r[0]);
      break;
    }
  // When no candidate is found, a dummy verification still runs on the password.
  if (candidates.rows.empty()) auth::verify_dummy(password);
  // A wrong password and an unknown code share one 401 text, and both count as a failure for the
  // key.
  if (user.empty()) {
    staff_throttle().failed(key);
    throw FunctionError(401, "Invalid staff code or password");
  }
  // Success is reported to the throttle before the account checks below, so a refused account
  // still counts as a success here.
  staff_throttle().succeeded(key);
  json session;
  call.ctx.db->write([&](db::Connection& c) {
    // An empty result means the account may sign in; "inactive" gets its own message, and every
    // other reason is answered as "Email not confirmed".
    std::string why = auth::account_refusal(c, user);
    if (why == "inactive")
      throw FunctionError(403, "This staff account is inactive. Contact your administrator.");
    if (!why.empty()) throw FunctionError(403, "Email not confirmed");
    session = auth::new_session(c, call.ctx, user, "password");
  });
  // The user object is copied out of the session so it appears at the top level too.
  return json{{"session", session}, {"user", session["user"]}};
}

// Reports true only when account_refusal has no reason for the caller's own account.
json check_user_active(FunctionCall& call) {
  require_signed_in(call);
  bool active = false;
  call.ctx.db->read(
      [&](db::Connection& c) { active = auth::account_refusal(c, call.caller.user_id).empty(); });
  return json{{"is_active", active}};
}

// The trusted-device policy of the caller's business (its own, the one it owns, or its
// employer), with the defaults when there is none.
std::pair<bool, long long> trust_policy(db::Connection& c, const std::string& user) {
  // The candidate businesses are the profile's business, any business the user created and any
  // employer of an active staff row. LIMIT 1 has no ORDER BY, so when several have policies, the
  // query does not fix which one applies.
  auto rs = c.query(
      "SELECT trusted_devices_enabled, trusted_device_days FROM security_policies WHERE "
      "business_id IN ("
      " SELECT business_id FROM user_profiles WHERE id = ? AND business_id IS NOT NULL"
      " UNION SELECT id FROM businesses WHERE created_by = ?"
      " UNION SELECT business_id FROM staff_accounts WHERE user_id = ? AND is_active = TRUE)"
      " LIMIT 1",
      {user, user, user});
  // With no policy row, trusted devices are enabled for 30 days.
  if (rs.rows.empty()) return {true, 30};
  auto* on = std::get_if<std::int64_t>(&rs.rows[0][0]);
  auto* days = std::get_if<std::int64_t>(&rs.rows[0][1]);
  long long d = days ? *days : 30;
  // A null enabled flag counts as enabled, and days default to 30 and are clamped to 1–365: 0
  // becomes 1, and 1000 becomes 365.
  return {!on || *on != 0, std::clamp<long long>(d, 1, 365)};
}

json trusted_device(FunctionCall& call) {
  require_signed_in(call);
  json body = body_object(call);
  std::string action = text_member(body, "action", 50);
  std::string token = text_member(body, "token", 200);
  const auto& caller = call.caller;
  const std::string& user = caller.user_id;
  long long now = auth::now_seconds();
  json out;
  call.ctx.db->write([&](db::Connection& c) {
    auto [enabled, days] = trust_policy(c, user);
    // Matches on the token's hash and the caller's id together, so a token belonging to another
    // user finds nothing.
    auto device_of = [&](const std::string& t) -> db::ResultSet {
      return c.query(
          "SELECT id, expires_at, revoked_at FROM auth_trusted_devices WHERE token_hash = ? AND "
          "user_id = ?",
          {auth::token_hash(t), user});
    };
    if (action == "policy") {
      out = json{{"ok", true}, {"enabled", enabled}, {"days", days}};
    } else if (action == "check") {
      if (!enabled) {
        out = json{{"ok", false}, {"reason", "disabled_by_policy"}};
        return;
      }
      // An empty token skips the query and is answered as unknown_device.
      auto d = token.empty() ? db::ResultSet{} : device_of(token);
      if (d.rows.empty()) {
        out = json{{"ok", false}, {"reason", "unknown_device"}};
      } else if (!std::holds_alternative<std::nullptr_t>(d.rows[0][2])) {
        out = json{{"ok", false}, {"reason", "revoked"}};
      } else if (std::get<std::int64_t>(d.rows[0][1]) <= now) {
        out = json{{"ok", false}, {"reason", "expired"}};
      } else {
        // This session now counts as having passed the second factor on this device.
        c.exec("UPDATE auth_trusted_devices SET last_used_at = now() WHERE id = ?", {d.rows[0][0]});
        // The user_id guard keeps the update to the caller's own session.
        c.exec("UPDATE auth_sessions SET trusted_device_id = ? WHERE id = ? AND user_id = ?",
               {d.rows[0][0], caller.session_id, user});
        out = json{{"ok", true},
                   {"trusted", true},
                   {"device_id", auth::text(d.rows[0][0])},
                   {"expires_at", std::get<std::int64_t>(d.rows[0][1])}};
      }
    } else if (action == "trust") {
      // Trust is earned by passing the factor in this very session, never by a trusted one.
      if (caller.aal != "aal2")
        throw FunctionError(403,
                            "Verify a code from your authenticator before trusting this device.");
      // The aal2 check above runs first, so a caller without aal2 gets 403 even when the policy is
      // disabled.
      if (!enabled) {
        out = json{{"ok", false}, {"reason", "disabled_by_policy"}};
        return;
      }
      // Only the hash is stored; the plain token goes back in this answer and nowhere else.
      std::string fresh = auth::random_token();
      // The lifetime comes from the policy days: 30 days gives now + 2,592,000 seconds.
      long long expires = now + days * 86400;
      std::string agent = call.req.header("user-agent").substr(0, 300);
      // RETURNING id gives the new row's id, which is then bound to the current session.
      std::string id = auth::text(
          c.query("INSERT INTO auth_trusted_devices (user_id, token_hash, user_agent, expires_at) "
                  "VALUES (?, ?, ?, ?) RETURNING id",
                  {user, auth::token_hash(fresh), agent, static_cast<std::int64_t>(expires)})
              .rows[0][0]);
      c.exec("UPDATE auth_sessions SET trusted_device_id = ? WHERE id = ? AND user_id = ?",
             {id, caller.session_id, user});
      out = json{{"ok", true},
                 {"token", fresh},
                 {"device_id", id},
                 {"expires_at", expires},
                 {"days", days}};
    } else if (action == "list") {
      // Only list is refused while mfa_gated; check and trust run without this test.
      if (caller.mfa_gated) throw FunctionError(403, "Verify your second factor first.");
      // With no token, no device can be marked current, since the hash stays empty.
      std::string current = token.empty() ? std::string() : auth::token_hash(token);
      // Lists only devices that are neither revoked nor expired, newest first.
      auto rs = c.query(
          "SELECT id, user_agent, created_at, last_used_at, expires_at, token_hash FROM "
          "auth_trusted_devices WHERE user_id = ? AND revoked_at IS NULL AND expires_at > ? "
          "ORDER BY created_at DESC",
          {user, static_cast<std::int64_t>(now)});
      json devices = json::array();
      for (const auto& r : rs.rows) {
        auto nullable = [](const db::Value& v) {
          return std::holds_alternative<std::nullptr_t>(v) ? json(nullptr) : json(auth::text(v));
        };
        devices.push_back(json{{"id", auth::text(r[0])},
                               {"user_agent", nullable(r[1])},
                               {"created_at", auth::text(r[2])},
                               {"last_used_at", nullable(r[3])},
                               {"expires_at", std::get<std::int64_t>(r[4])},
                               {"current", !current.empty() && auth::text(r[5]) == current}});
      }
      out = json{{"ok", true}, {"devices", devices}};
    } else if (action == "revoke") {
      std::string device = text_member(body, "device_id", 64);
      auto rs = c.query(
          "UPDATE auth_trusted_devices SET revoked_at = now() WHERE id = ? AND user_id = ? AND "
          "revoked_at IS NULL RETURNING token_hash",
          {device, user});
      // The answer is 404 when the id is unknown, belongs to another user or was already revoked.
      if (rs.rows.empty()) throw FunctionError(404, "Device not found.");
      // Unbinds every session that used this device, not only the caller's.
      c.exec("UPDATE auth_sessions SET trusted_device_id = NULL WHERE trusted_device_id = ?",
             {device});
      // Tells the page whether the revoked device is the one whose token it sent.
      bool current = !token.empty() && auth::text(rs.rows[0][0]) == auth::token_hash(token);
      out = json{{"ok", true}, {"revoked_current", current}};
    } else if (action == "revoke_all") {
      auto rs = c.query(
          "UPDATE auth_trusted_devices SET revoked_at = now() WHERE user_id = ? AND revoked_at IS "
          "NULL RETURNING id",
          {user});
      c.exec("UPDATE auth_sessions SET trusted_device_id = NULL WHERE user_id = ?", {user});
      // revoked_current is always true here, even when the count is zero.
      out = json{{"ok", true}, {"revoked", rs.rows.size()}, {"revoked_current", true}};
    } else {
      // An empty or unrecognised action lands here with a 400.
      throw FunctionError(400, "Unknown action.");
    }
  });
  return out;
}

// Wrong current passwords per user.
auth::FailureThrottle& password_throttle() {
  // A separate throttle, keyed by user id, for wrong current passwords.
  static auth::FailureThrottle t(5, std::chrono::minutes(15));
  return t;
}

json change_password(FunctionCall& call) {
  require_signed_in(call);
  if (call.caller.mfa_gated)
    throw FunctionError(403, "Verify a code from your authenticator first.");
  json body = body_object(call);
  std::string current = text_member(body, "current_password", 600);
  std::string next = text_member(body, "new_password", 600);
  const std::string& user = call.caller.user_id;
  // A blocked user is refused before the stored password is even read.
  if (password_throttle().blocked(user))
    throw FunctionError(429, "Too many attempts. Please try again later.");
  std::string stored, email;
  call.ctx.db->read([&](db::Connection& c) {
    auto rs = c.query("SELECT encrypted_password, email FROM auth_users WHERE id = ?", {user});
    if (!rs.rows.empty()) {
      stored = auth::text(rs.rows[0][0]);
      email = auth::text(rs.rows[0][1]);
    }
  });
  // An unknown user or an empty stored hash is treated like a wrong password and counts as a
  // failure.
  if (stored.empty() || !auth::verify_password(stored, current)) {
    password_throttle().failed(user);
    throw FunctionError(400, "Current password is incorrect.");
  }
  // A correct current password resets the throttle even if the new password is then rejected
  // below.
  password_throttle().succeeded(user);
  // The rules run only after the current password has verified.
  std::string why = auth::password_rule_failure(next, email);
  if (!why.empty()) throw FunctionError(400, why);
  // The plaintexts are compared directly, before the new password is hashed.
  if (next == current)
    throw FunctionError(400, "The new password must differ from the current one.");
  // Hashing happens outside the write transaction; only the store and the session deletion run
  // inside it.
  std::string hash = auth::hash_password(next);
  call.ctx.db->write([&](db::Connection& c) {
    c.exec("UPDATE auth_users SET encrypted_password = ?, updated_at = now() WHERE id = ?",
           {hash, user});
    // Sessions signed in with the old password end; this one stays.
    c.exec("DELETE FROM auth_sessions WHERE user_id = ? AND id <> ?",
           {user, call.caller.session_id});
  });
  return json{{"success", true}};
}

// Never returns normally: each path ends in 403, 400, 501 or 502.
json exchange_google_token(FunctionCall& call) {
  require_signed_in(call);
  json body = body_object(call);
  std::string business = text_member(body, "business_id", 64);
  if (business.empty() || !call.caller.owns(business))
    throw FunctionError(403, "Business not found.");
  if (text_member(body, "code", 2000).empty())
    throw FunctionError(400, "No authorization code received from Google.");
  // Settings are loaded from the data directory on each call.
  auto settings = auth::load_account_settings(call.ctx.data_dir);
  if (settings.google_client_id.empty() || settings.google_client_secret.empty())
    throw FunctionError(501, "Google Sheets integration is not configured on this server.");
  // The provider's token endpoint is not reachable from this server.
  throw FunctionError(502, "Token exchange failed: the provider could not be reached.");
}

}  // namespace

// Every function here except check-user-active is flagged takes_secrets, so handle_functions
// limits it per caller.
void register_sign_in(Registry& r) {
  r.add("staff-login", Function{staff_login, true});
  r.add("check-user-active", Function{check_user_active});
  r.add("mfa-trusted-device", Function{trusted_device, true});
  r.add("change-password", Function{change_password, true});
  r.add("exchange-google-token", Function{exchange_google_token, true});
}

}  // namespace kelvora::functions
