// Caller resolution: token verification and the membership lookup behind every access rule.
#include "access/caller.hpp"

#include <algorithm>
#include <chrono>

#include "auth/jwt.hpp"
#include "auth/keys.hpp"

namespace kelvora::access {

// A service caller belongs to every business. Anyone else needs a linear match in businesses, the
// list filled by load_memberships. That list is empty for an mfa_gated caller, so the result is
// false.
bool Caller::member_of(const std::string& b) const {
  return role == Role::service ||
         std::find(businesses.begin(), businesses.end(), b) != businesses.end();
}
// Same pattern over owned_businesses, which holds the rows load_memberships read as kind 1.
bool Caller::owns(const std::string& b) const {
  return role == Role::service ||
         std::find(owned_businesses.begin(), owned_businesses.end(), b) != owned_businesses.end();
}
// The reverse of the other checks: a service caller is never read only. Anyone else is read only
// just for the businesses in read_only_businesses.
bool Caller::read_only(const std::string& b) const {
  return role != Role::service &&
         std::find(read_only_businesses.begin(), read_only_businesses.end(), b) !=
             read_only_businesses.end();
}
// Owners, including the service, manage every business they own. Beyond that, only an
// authenticated caller listed in managed_businesses manages a business.
bool Caller::manages(const std::string& b) const {
  return owns(b) || (role == Role::authenticated &&
                     std::find(managed_businesses.begin(), managed_businesses.end(), b) !=
                         managed_businesses.end());
}
// Example with max_age 900: a factor verified at t=1000 is fresh through t=1900 (900 <= 900) and
// stale at 1901. A factor_verified_at of 0, meaning no TOTP time was found, is never fresh.
bool Caller::factor_fresh(long long max_age) const {
  if (role == Role::service || !has_verified_factor) return true;
  long long now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return factor_verified_at > 0 && now - factor_verified_at <= max_age;
}
// Restricts modules only where the caller is read only and a module list is recorded. A business
// that is both mapped and a membership is not read only, so every module passes.
bool Caller::module_allowed(const std::string& b, const std::string& module) const {
  auto it = ca_modules.find(b);
  if (it == ca_modules.end() || !read_only(b)) return true;
  return std::find(it->second.begin(), it->second.end(), module) != it->second.end();
}

namespace {

// Current Unix time in seconds.
long long now_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The latest second-factor time listed in a session's methods.
long long factor_time(const nlohmann::json& amr) {
  // Anything but an array gives 0. Entries count only when they are objects with a numeric
  // timestamp and method "totp" or "mfa/totp". Example: [{password,50},{totp,40},{totp,70}] gives
  // 70.
  long long t = 0;
  if (!amr.is_array()) return 0;
  for (const auto& m : amr) {
    if (!m.is_object() || !m.contains("timestamp") || !m["timestamp"].is_number()) continue;
    std::string method = m.value("method", "");
    if (method == "totp" || method == "mfa/totp") t = std::max(t, m["timestamp"].get<long long>());
  }
  return t;
}

}  // namespace

// Built once on first use and returned by reference.
const std::vector<std::string>& default_ca_modules() {
  static const std::vector<std::string> m = {"dashboard", "reports", "invoices", "expenses",
                                             "payments",  "ledger",  "tax"};
  return m;
}

// Fills the membership lists from one UNION query plus smaller lookups, then applies the
// second-factor gate. The main query's five parts each bind the user id once, hence five copies.
// Its columns are the business id, the kind and, for accountant mappings only, the module list.
void load_memberships(db::Connection& c, Caller& caller) {
  // Kinds: 1 owner, 0 member, 2 accountant's client mapping, 3 accountant's own employer
  // (both read only). A profile's own business counts only where no staff account of the
  // user decides (an inactive staff account is not a membership of its business).
  auto rs = c.query(
      "SELECT id, 1, NULL FROM businesses WHERE created_by = ?"
      " UNION SELECT business_id, 1, NULL FROM user_profiles"
      "   WHERE id = ? AND business_id IS NOT NULL AND role IN ('owner', 'business_owner', "
      "'super_admin', 'admin')"
      " UNION SELECT p.business_id, 0, NULL FROM user_profiles p WHERE p.id = ? AND "
      "p.business_id IS NOT NULL AND p.is_active = TRUE"
      "   AND NOT EXISTS (SELECT 1 FROM staff_accounts s WHERE s.user_id = p.id AND "
      "s.business_id = p.business_id)"
      " UNION SELECT business_id, CASE WHEN role = 'ca' THEN 3 ELSE 0 END, NULL FROM "
      "staff_accounts WHERE user_id = ? AND is_active = TRUE"
      " UNION SELECT m.business_id, 2, m.modules FROM ca_client_mappings m JOIN staff_accounts s "
      "ON s.id = m.ca_staff_id"
      "   WHERE s.user_id = ? AND s.is_active = TRUE",
      {caller.user_id, caller.user_id, caller.user_id, caller.user_id, caller.user_id});
  // members gathers kinds 0 and 1 and mapped gathers kinds 2 and 3. After the loop, they decide
  // which businesses are read only.
  std::vector<std::string> members, mapped;
  for (auto& r : rs.rows) {
    // Rows whose business id is not text are skipped.
    if (!std::holds_alternative<std::string>(r[0])) continue;
    const auto& id = std::get<std::string>(r[0]);
    auto kind = std::get<std::int64_t>(r[1]);
    // UNION removes only identical rows, so one business can arrive under several kinds. It is
    // added to businesses once.
    if (std::find(caller.businesses.begin(), caller.businesses.end(), id) ==
        caller.businesses.end())
      caller.businesses.push_back(id);
    if (kind == 1) caller.owned_businesses.push_back(id);
    if (kind == 0 || kind == 1) members.push_back(id);
    if (kind == 3) mapped.push_back(id);
    if (kind == 2) {
      mapped.push_back(id);
      // The module list is parsed without exceptions. Malformed JSON, a NULL column or a non-array
      // falls back to the default modules. An array keeps only its string entries, so an empty
      // array grants no module.
      auto mods = std::holds_alternative<std::string>(r[2])
                      ? nlohmann::json::parse(std::get<std::string>(r[2]), nullptr, false)
                      : nlohmann::json();
      std::vector<std::string> list;
      if (mods.is_array()) {
        for (auto& m : mods)
          if (m.is_string()) list.push_back(m.get<std::string>());
      } else {
        list = default_ca_modules();
      }
      // A later mapping row for the same business replaces the earlier list.
      caller.ca_modules[id] = list;
    }
  }
  // Example: a business reached by mapping and also as staff (kind 0) stays writable. A business
  // reached only by mapping becomes read only.
  for (const auto& id : mapped)
    if (std::find(members.begin(), members.end(), id) == members.end())
      caller.read_only_businesses.push_back(id);
  // Active staff accounts with role "manager" make their businesses managed.
  for (auto& r : c.query("SELECT business_id FROM staff_accounts WHERE user_id = ? AND "
                         "is_active = TRUE AND role = 'manager'",
                         {caller.user_id})
                     .rows)
    if (auto* id = std::get_if<std::string>(&r[0])) caller.managed_businesses.push_back(*id);
  auto op = c.query("SELECT 1 FROM user_profiles WHERE id = ? AND role = 'super_admin'",
                    {caller.user_id});
  // A super_admin profile makes the caller a platform operator, which opens report_sink tables to
  // reads.
  caller.platform_operator = !op.rows.empty();

  // The second factor. The session's row is the truth (a verify or a trusted-device check
  // changes it without a new token); the token's claims stand in when the row is gone.
  caller.has_verified_factor =
      !c.query("SELECT 1 FROM auth_mfa_factors WHERE user_id = ? AND status = 'verified'",
               {caller.user_id})
           .rows.empty();
  // Runs only when the token names a session. A found row replaces the aal and factor time taken
  // from the claims. The trusted device counts only if it belongs to the same user, is unrevoked
  // and has not expired at `now`, shown by a non-NULL d.id.
  if (!caller.session_id.empty()) {
    auto s = c.query(
        "SELECT s.aal, s.amr, d.id FROM auth_sessions s LEFT JOIN auth_trusted_devices d"
        " ON d.id = s.trusted_device_id AND d.user_id = s.user_id AND d.revoked_at IS NULL AND "
        "d.expires_at > ?"
        " WHERE s.id = ? AND s.user_id = ?",
        {static_cast<std::int64_t>(now_s()), caller.session_id, caller.user_id});
    if (!s.rows.empty()) {
      if (auto* a = std::get_if<std::string>(&s.rows[0][0])) caller.aal = *a;
      if (auto* a = std::get_if<std::string>(&s.rows[0][1]))
        caller.factor_verified_at = factor_time(nlohmann::json::parse(*a, nullptr, false));
      caller.trusted_device = std::holds_alternative<std::string>(s.rows[0][2]);
    }
  }
  // A caller with a verified factor whose session is neither aal2 nor on a trusted device loses
  // every business list and operator right. Since the checks search these lists, it reaches only
  // rows keyed to its own user id.
  if (caller.has_verified_factor && caller.aal != "aal2" && !caller.trusted_device) {
    caller.mfa_gated = true;
    caller.businesses.clear();
    caller.owned_businesses.clear();
    caller.read_only_businesses.clear();
    caller.ca_modules.clear();
    caller.managed_businesses.clear();
    caller.platform_operator = false;
  }
}

Caller resolve_caller(const http::ApiRequest& req, const auth::Keys& keys, db::Database& db) {
  // Takes the token from "Bearer " or "bearer " followed by at least one character, else from the
  // apikey header. A bare "Bearer " falls through to apikey.
  std::string token;
  std::string authz = req.header("authorization");
  if (authz.size() > 7 && (authz.rfind("Bearer ", 0) == 0 || authz.rfind("bearer ", 0) == 0))
    token = authz.substr(7);
  else if (!req.header("apikey").empty())
    token = req.header("apikey");
  Caller caller;
  // No token at all yields an anon caller with no database work.
  if (token.empty()) return caller;

  auto claims = auth::verify_jwt(token, keys.jwt_secret());
  if (!claims.ok) {
    // An expired token gets code PGRST303; every other verification failure gets PGRST301. Both
    // are 401.
    bool expired = claims.error == "JWT expired";
    throw http::ApiError(401, http::json{{"code", expired ? "PGRST303" : "PGRST301"},
                                         {"message", claims.error},
                                         {"details", nullptr},
                                         {"hint", nullptr}});
  }
  std::string role = claims.payload.value("role", "");
  // An anon token returns the default anon caller. A service token returns a service caller with
  // no user id and no memberships loaded.
  if (role == "anon") return caller;
  if (role == "service_role") {
    caller.role = Role::service;
    return caller;
  }
  // Any other role, or a missing or non-string sub, is rejected with 401.
  if (role != "authenticated" || !claims.payload.contains("sub") ||
      !claims.payload["sub"].is_string())
    throw http::ApiError(401, http::json{{"code", "PGRST301"},
                                         {"message", "JWT carries no usable role"},
                                         {"details", nullptr},
                                         {"hint", nullptr}});
  caller.role = Role::authenticated;
  caller.user_id = claims.payload["sub"].get<std::string>();
  caller.email = claims.payload.value("email", "");
  caller.session_id = claims.payload.value("session_id", "");
  // aal and amr come from the claims first; load_memberships may replace them with the session
  // row's values.
  if (claims.payload.contains("aal") && claims.payload["aal"].is_string())
    caller.aal = claims.payload["aal"].get<std::string>();
  if (claims.payload.contains("amr"))
    caller.factor_verified_at = factor_time(claims.payload["amr"]);
  // Memberships load through the database's read path, on the connection it provides.
  db.read([&](db::Connection& c) { load_memberships(c, caller); });
  return caller;
}

}  // namespace kelvora::access
