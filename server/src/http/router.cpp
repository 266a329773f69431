// Request routing, CORS and the conversion of every failure into a JSON answer.
#include "http/router.hpp"

#include <algorithm>
#include <iostream>

#include "access/caller.hpp"
#include "auth/auth_api.hpp"
#include "functions/registry.hpp"
#include "http/static_files.hpp"
#include "realtime/channels.hpp"
#include "rest/table_api.hpp"
#include "storage/storage_api.hpp"

namespace kelvora::http {

// The desktop origin is appended after the configured list, so it is allowed even when no origins
// are configured.
Router::Router(ServerContext& ctx, std::vector<std::string> allowed_origins, std::string static_dir)
    : ctx_(ctx), origins_(std::move(allowed_origins)), static_dir_(std::move(static_dir)) {
  origins_.push_back(kDesktopOrigin);
}

// Adds CORS headers only when the request sends an Origin that is allowed. A "*" entry lets any
// origin through, and the request's own origin is echoed back rather than "*" alongside
// Allow-Credentials. Preflight-only headers are added just for OPTIONS.
void Router::add_cors(const ApiRequest& req, ApiResponse& res) const {
  std::string origin = req.header("origin");
  if (origin.empty()) return;
  bool any = std::find(origins_.begin(), origins_.end(), "*") != origins_.end();
  if (!any && std::find(origins_.begin(), origins_.end(), origin) == origins_.end()) return;
  res.headers.emplace_back("Access-Control-Allow-Origin", origin);
  res.headers.emplace_back("Vary", "Origin");
  res.headers.emplace_back("Access-Control-Allow-Credentials", "true");
  res.headers.emplace_back(
      "Access-Control-Expose-Headers",
      "Content-Range, Range-Unit, Content-Profile, Preference-Applied, X-Supabase-Api-Version");
  if (req.method == "OPTIONS") {
    res.headers.emplace_back("Access-Control-Allow-Methods",
                             "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    res.headers.emplace_back(
        "Access-Control-Allow-Headers",
        "authorization, apikey, content-type, accept, accept-profile, content-profile, prefer, "
        "range, range-unit, x-client-info, x-supabase-api-version, x-retry-count, "
        "traceparent, tracestate, baggage, x-upsert, cache-control, x-metadata, x-region");
    res.headers.emplace_back("Access-Control-Max-Age", "86400");
  }
}

// Chooses a handler by path prefix. Handlers report failures by throwing, which handle() catches.
ApiResponse Router::dispatch(const ApiRequest& req) const {
  const std::string& p = req.path;
  // Every OPTIONS request is treated as a preflight and answered with an empty 204 on any path;
  // handle() then adds the CORS headers.
  if (req.method == "OPTIONS") {
    ApiResponse r;
    r.status = 204;
    return r;
  }
  if (p.rfind("/rest/v1/", 0) == 0) {
    // Table requests resolve the caller from the request's keys before the handler runs. A failure
    // there throws and becomes an error answer in handle().
    access::Caller caller = access::resolve_caller(req, ctx_.keys, *ctx_.db);
    return rest::handle_rest(req, caller, ctx_);
  }
  if (p == "/auth/v1" || p.rfind("/auth/v1/", 0) == 0) return auth::handle_auth(req, ctx_);
  if (p.rfind("/storage/v1/", 0) == 0) return storage::handle_storage(req, ctx_);
  if (p.rfind("/functions/v1/", 0) == 0) return functions::handle_functions(req, ctx_);
  // Without a realtime service this prefix falls through. It is also excluded from static hosting,
  // so it ends in the 404.
  if (p.rfind("/realtime/v1/api/broadcast", 0) == 0 && ctx_.realtime)
    return ctx_.realtime->handle_http(req);
  // "/health" is also a page of the front end: a browser asking for HTML gets the page.
  bool wants_page = !static_dir_.empty() && req.header("accept").find("text/html") != std::string::npos;
  if (p == "/health" && !wants_page) return ApiResponse::json_body(200, json{{"status", "ok"}});
  // Static files are only served for GET and HEAD, and never under an API prefix, so a mistyped
  // API path gets the JSON 404 instead of index.html.
  if (!static_dir_.empty() && (req.method == "GET" || req.method == "HEAD") &&
      p.rfind("/rest/", 0) != 0 && p.rfind("/auth/", 0) != 0 && p.rfind("/functions/", 0) != 0 &&
      p.rfind("/storage/", 0) != 0 && p.rfind("/realtime/", 0) != 0)
    return serve_static(static_dir_, req);
  throw rest_error(404, "not_found", "No route for " + req.method + " " + p);
}

// Every outcome, errors included, passes through add_cors, so browsers can read error bodies too.
ApiResponse Router::handle(const ApiRequest& req) const {
  ApiResponse res;
  try {
    res = dispatch(req);
  } catch (const ApiError& e) {
    res = ApiResponse::json_body(e.status, e.body);
    // Sign-in error answers carry the API version header that the client library's auth module
    // reads.
    if (req.path.rfind("/auth/v1", 0) == 0)
      res.headers.emplace_back("X-Supabase-Api-Version", "2024-01-01");
  } catch (const std::exception& e) {
    // Unexpected exceptions are logged with their message, but the client only gets a generic 500
    // in the table error shape.
    std::cerr << "[http] " << req.method << " " << req.path << " failed: " << e.what() << "\n";
    res = ApiResponse::json_body(500, json{{"code", "XX000"},
                                           {"message", "internal server error"},
                                           {"details", nullptr},
                                           {"hint", nullptr}});
  }
  add_cors(req, res);
  return res;
}

// Uses the same {code, message, details, hint} shape as rest_error, for answers built before any
// handler runs.
ApiResponse Router::error(const ApiRequest& req, int status, const std::string& code,
                          const std::string& message) const {
  ApiResponse res = ApiResponse::json_body(
      status, json{{"code", code}, {"message", message}, {"details", nullptr}, {"hint", nullptr}});
  add_cors(req, res);
  return res;
}

}  // namespace kelvora::http
