// Plain request and response records shared by every handler, and the JSON error answer.
// Nothing here knows about sockets; the listener converts to and from these.
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelvora::http {

using json = nlohmann::json;

struct ApiRequest {
  std::string method;
  std::string path;                                        // decoded, without the query
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order, repeats kept
  std::map<std::string, std::string> headers;              // lower-case names
  std::string body;
  std::string peer;  // remote address

  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
  const std::string* param(std::string_view name) const {
    for (auto& [k, v] : query)
      if (k == name) return &v;
    return nullptr;
  }
};

struct ApiResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  static ApiResponse json_body(int status, const json& j) {
    ApiResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    r.body = j.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
  }
};

// Thrown inside handlers and turned into a JSON answer at the router; never crosses a response.
struct ApiError : std::runtime_error {
  int status;
  json body;
  ApiError(int st, json b)
      : std::runtime_error(b.value("message", std::string("error"))),
        status(st),
        body(std::move(b)) {}
};

// Parses a request body. Nesting deeper than 64 levels counts as invalid, since JSON values
// are later written out recursively. Returns a discarded value for anything invalid.
inline json parse_request_json(const std::string& text) {
  bool too_deep = false;
  json j = json::parse(
      text,
      [&](int depth, json::parse_event_t, json&) {
        if (depth > 64) too_deep = true;
        return !too_deep;
      },
      false);
  return too_deep ? json(json::value_t::discarded) : j;
}

// The table interface's error shape: {code, message, details, hint}.
inline ApiError rest_error(int status, std::string code, std::string message,
                           json details = nullptr, json hint = nullptr) {
  return ApiError(status, json{{"code", std::move(code)},
                               {"message", std::move(message)},
                               {"details", std::move(details)},
                               {"hint", std::move(hint)}});
}

// The sign-in service's error shape, read by the client library's auth module.
inline ApiError auth_error(int status, const std::string& code, const std::string& message) {
  return ApiError(
      status, json{{"code", code}, {"error_code", code}, {"msg", message}, {"message", message}});
}

}  // namespace kelvora::http
