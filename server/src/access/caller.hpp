// Who is calling: anon, a signed-in user (with the businesses it belongs to) or the service.
// Built from the bearer token; a token that does not verify is an authentication failure.
#pragma once
#include <map>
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
  // Businesses an accountant reaches through a client mapping: read only, and only the
  // modules granted there.
  std::vector<std::string> read_only_businesses;
  std::map<std::string, std::vector<std::string>> ca_modules;
  // Businesses where the user is an active staff member with the role "manager" (hardware and
  // register settings are theirs to change, besides the owner's).
  std::vector<std::string> managed_businesses;
  bool platform_operator = false;

  // Second factor: what the session has proven. A user with a verified factor whose session
  // is neither "aal2" nor trusted on a device is `mfa_gated`: it keeps its own account data
  // but belongs to no business until the factor is passed.
  std::string aal = "aal1";
  bool trusted_device = false;
  bool has_verified_factor = false;
  long long factor_verified_at = 0;  // latest second-factor time of the session (seconds)
  bool mfa_gated = false;

  bool member_of(const std::string& business_id) const;
  bool owns(const std::string& business_id) const;
  bool read_only(const std::string& business_id) const;
  // Owner or manager of the business.
  bool manages(const std::string& business_id) const;
  // True for users without a second factor, or whose factor was passed within `max_age` s.
  bool factor_fresh(long long max_age_seconds) const;
  // Whether an accountant's mapping grants `module` in that business (others: always).
  bool module_allowed(const std::string& business_id, const std::string& module) const;
};

// The sensitive-change window: writes to staff accounts, roles and security policies need a
// second factor passed at most this long ago.
constexpr long long kFreshFactorSeconds = 900;

// Verifies the token (Authorization bearer, else apikey) and loads memberships.
// Throws http::ApiError 401 for a token that is malformed, tampered, expired or unknown.
Caller resolve_caller(const http::ApiRequest& req, const auth::Keys& keys, db::Database& db);

// The modules an accountant gets for a client whose mapping names none.
const std::vector<std::string>& default_ca_modules();

// Loads the memberships of a signed-in user on an open connection.
void load_memberships(db::Connection& c, Caller& caller);

}  // namespace kelvora::access
