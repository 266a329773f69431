// Who is calling: anon, a signed-in user (with the businesses it belongs to) or the service.
// Built from the bearer token; a token that does not verify is an authentication failure.
#pragma once
#include <string>
#include <vector>

#include "db/database.hpp"
#include "http/api.hpp"

namespace kelvora::auth {
class Keys;
}

namespace kelvora::access {

enum class Role { anon, authenticated, service };

struct Caller {
  Role role = Role::anon;
  std::string user_id;
  std::string email;
  std::string session_id;
  std::vector<std::string> businesses;        // member of: owner, staff or mapped accountant
  std::vector<std::string> owned_businesses;  // owner of
  bool platform_operator = false;

  bool member_of(const std::string& business_id) const;
  bool owns(const std::string& business_id) const;
};

// Verifies the token (Authorization bearer, else apikey) and loads memberships.
// Throws http::ApiError 401 for a token that is malformed, tampered, expired or unknown.
Caller resolve_caller(const http::ApiRequest& req, const auth::Keys& keys, db::Database& db);

// Loads the memberships of a signed-in user on an open connection.
void load_memberships(db::Connection& c, Caller& caller);

}  // namespace kelvora::access
