// /auth/v1/factors: enrolling, challenging, verifying and removing TOTP second factors, and
// the pieces of the sign-in service that the factor endpoints share with it.
#pragma once
#include <string>

#include "http/api.hpp"
#include "server_context.hpp"

namespace kelvora::auth {

// The caller of a sign-in endpoint: a user token whose session still exists.
struct SignedIn {
  nlohmann::json claims;
  std::string user_id, session_id, email;
};
SignedIn signed_in(const http::ApiRequest& req, ServerContext& ctx);

// A fresh token pair for an existing session, carrying the session's level and methods.
nlohmann::json session_for(db::Connection& c, ServerContext& ctx, const std::string& user_id,
                           const std::string& session_id);

// A new session for the user (staff sign-in), signed in by `method`.
nlohmann::json new_session(db::Connection& c, ServerContext& ctx, const std::string& user_id,
                           const std::string& method);

http::ApiResponse auth_answer(int status, const nlohmann::json& body);

// The user's factors as the user object lists them.
nlohmann::json user_factors(db::Connection& c, const std::string& user_id);

http::ApiResponse handle_factors(const http::ApiRequest& req, ServerContext& ctx);

}  // namespace kelvora::auth
