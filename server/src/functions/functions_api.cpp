// The /functions/v1 front door: finds the function, resolves the caller, parses the body,
// applies the per-caller limit and turns every failure into {error: "<text>"}.
#include <iostream>

#include "functions/registry.hpp"

namespace kelvora::functions {
namespace {

using http::ApiRequest;
using http::ApiResponse;
using nlohmann::json;

// Functions flagged takes_secrets are limited per caller key to this many calls in each 60-second
// window.
constexpr size_t kSecretCallsPerWindow = 10;
constexpr std::chrono::seconds kSecretWindow{60};

ApiResponse fail(int status, const std::string& message) {
  return ApiResponse::json_body(status, json{{"error", message}});
}

// Built once, on first use, through a function-local static; every request shares this one
// registry afterwards.
const Registry& registry() {
  static const Registry r = [] {
    Registry reg;
    register_all(reg);
    return reg;
  }();
  return r;
}

RateLimiter& secret_limiter() {
  static RateLimiter l(kSecretCallsPerWindow, kSecretWindow);
  return l;
}

}  // namespace

// Works as a sliding window: timestamps at or older than now minus the window are dropped, and a
// refused call is not recorded. With 10 per 60 s and calls at t=0…9, a call at t=30 is refused; at
// t=60 the t=0 entry drops (0 <= 0) and the call passes.
bool RateLimiter::allow(const std::string& key, std::chrono::steady_clock::time_point now) {
  std::lock_guard lk(mu_);
  // Clearing empties the history of every key at once, so every caller starts with a fresh quota.
  if (calls_.size() > 100000) calls_.clear();  // bound memory under a spray of callers
  auto& q = calls_[key];
  while (!q.empty() && q.front() <= now - window_) q.pop_front();
  if (q.size() >= max_) return false;
  q.push_back(now);
  return true;
}

void register_all(Registry& r) {
  register_health(r);
  register_sign_in(r);
  register_email_codes(r);
  register_affiliates(r);
}

ApiResponse handle_functions(const ApiRequest& req, ServerContext& ctx) {
  // The function name is the path after the prefix, cut at the next slash:
  // "/functions/v1/health/x" gives "health".
  std::string name = req.path.substr(std::string("/functions/v1/").size());
  if (auto slash = name.find('/'); slash != std::string::npos) name.resize(slash);
  // The name is looked up before the method is checked, so an unknown name answers 404 whatever
  // the method.
  const Function* fn = registry().find(name);
  if (!fn) return fail(404, "Function not found");
  if (req.method != "POST" && req.method != "GET")
    return fail(405, "Method " + req.method + " is not allowed");

  // Either header lets the request go on to caller resolution; a failure there becomes a 401
  // carrying its text.
  if (req.header("authorization").empty() && req.header("apikey").empty())
    return fail(401, "Missing authorization header");
  access::Caller caller;
  try {
    caller = access::resolve_caller(req, ctx.keys, *ctx.db);
  } catch (const http::ApiError& e) {
    return fail(401, e.what());
  }

  // An empty body stays JSON null, and handlers see that null in FunctionCall.body.
  json body = nullptr;
  if (!req.body.empty()) {
    body = http::parse_request_json(req.body);
    if (body.is_discarded()) return fail(400, "Request body is not valid JSON");
  }

  // Service callers skip the limit. The key joins the function name with the user id or the peer
  // address, so each function keeps its own quota per caller.
  if (fn->takes_secrets && caller.role != access::Role::service) {
    std::string who =
        caller.role == access::Role::authenticated ? "user:" + caller.user_id : "peer:" + req.peer;
    if (!secret_limiter().allow(name + "|" + who))
      return fail(429, "Too many requests. Please try again later.");
  }

  try {
    FunctionCall call{req, caller, std::move(body), ctx};
    return ApiResponse::json_body(200, fn->handler(call));
  } catch (const FunctionError& e) {
    return fail(e.status, e.what());
  } catch (const http::ApiError& e) {
    return fail(e.status, e.what());
  } catch (const std::exception& e) {
    // The text may carry request data; it goes to the log, not to the caller.
    std::cerr << "[functions] " << name << " failed: " << e.what() << "\n";
    return fail(500, "Internal error");
  }
}

}  // namespace kelvora::functions
