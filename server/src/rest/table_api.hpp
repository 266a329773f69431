// /rest/v1: table reads and writes, and procedure calls, for an already resolved caller.
#pragma once
#include "access/caller.hpp"
#include "http/api.hpp"
#include "server_context.hpp"

namespace kelvora::rest {

http::ApiResponse handle_rest(const http::ApiRequest& req, const access::Caller& caller,
                              ServerContext& ctx);

}  // namespace kelvora::rest
