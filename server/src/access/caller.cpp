// Caller resolution: token verification and the membership lookup behind every access rule.
#include "access/caller.hpp"

#include <algorithm>

#include "auth/jwt.hpp"
#include "auth/keys.hpp"

namespace kelvora::access {

bool Caller::member_of(const std::string& b) const {
  return role == Role::service ||
         std::find(businesses.begin(), businesses.end(), b) != businesses.end();
}
bool Caller::owns(const std::string& b) const {
  return role == Role::service ||
         std::find(owned_businesses.begin(), owned_businesses.end(), b) != owned_businesses.end();
}

void load_memberships(db::Connection& c, Caller& caller) {
  auto rs = c.query(
      "SELECT id, 1 FROM businesses WHERE created_by = ?"
      " UNION SELECT business_id, 1 FROM user_profiles"
      "   WHERE id = ? AND business_id IS NOT NULL AND role IN ('owner', 'business_owner', "
      "'super_admin', 'admin')"
      " UNION SELECT business_id, 0 FROM user_profiles WHERE id = ? AND business_id IS NOT NULL"
      " UNION SELECT business_id, 0 FROM staff_accounts WHERE user_id = ? AND is_active = TRUE"
      " UNION SELECT m.business_id, 0 FROM ca_client_mappings m JOIN staff_accounts s ON s.id = "
      "m.ca_staff_id"
      "   WHERE s.user_id = ? AND s.is_active = TRUE",
      {caller.user_id, caller.user_id, caller.user_id, caller.user_id, caller.user_id});
  for (auto& r : rs.rows) {
    if (!std::holds_alternative<std::string>(r[0])) continue;
    const auto& id = std::get<std::string>(r[0]);
    if (std::find(caller.businesses.begin(), caller.businesses.end(), id) ==
        caller.businesses.end())
      caller.businesses.push_back(id);
    if (std::get<std::int64_t>(r[1]) == 1) caller.owned_businesses.push_back(id);
  }
  auto op = c.query("SELECT 1 FROM user_profiles WHERE id = ? AND role = 'super_admin'",
                    {caller.user_id});
  caller.platform_operator = !op.rows.empty();
}

Caller resolve_caller(const http::ApiRequest& req, const auth::Keys& keys, db::Database& db) {
  std::string token;
  std::string authz = req.header("authorization");
  if (authz.size() > 7 && (authz.rfind("Bearer ", 0) == 0 || authz.rfind("bearer ", 0) == 0))
    token = authz.substr(7);
  else if (!req.header("apikey").empty())
    token = req.header("apikey");
  Caller caller;
  if (token.empty()) return caller;

  auto claims = auth::verify_jwt(token, keys.jwt_secret());
  if (!claims.ok) {
    bool expired = claims.error == "JWT expired";
    throw http::ApiError(401, http::json{{"code", expired ? "PGRST303" : "PGRST301"},
                                         {"message", claims.error},
                                         {"details", nullptr},
                                         {"hint", nullptr}});
  }
  std::string role = claims.payload.value("role", "");
  if (role == "anon") return caller;
  if (role == "service_role") {
    caller.role = Role::service;
    return caller;
  }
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
  db.read([&](db::Connection& c) { load_memberships(c, caller); });
  return caller;
}

}  // namespace kelvora::access
