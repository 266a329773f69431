// /auth/v1: sign-up with an e-mail code, password sign-in, rotating refresh tokens,
// sign-out scopes, reading and changing the signed-in user.
#pragma once
#include "http/api.hpp"
#include "server_context.hpp"

namespace kelvora::auth {

http::ApiResponse handle_auth(const http::ApiRequest& req, ServerContext& ctx);

}  // namespace kelvora::auth
