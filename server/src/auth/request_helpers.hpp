// Small pieces every sign-in endpoint uses: the clock in seconds, text out of a database value,
// and the JSON body with its text fields.
#pragma once
#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "db/database.hpp"
#include "http/api.hpp"

namespace kelvora::auth {

inline long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

inline std::string text(const db::Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

// The request's JSON object; an empty body counts as {}.
inline nlohmann::json parse_body(const http::ApiRequest& req) {
  auto j = http::parse_request_json(req.body.empty() ? std::string("{}") : req.body);
  if (j.is_discarded() || !j.is_object())
    throw http::auth_error(400, "bad_json", "Could not parse request body as JSON");
  return j;
}

// A text member of a JSON object, or "" when it is missing or not text.
inline std::string field(const nlohmann::json& j, const char* name) {
  return j.contains(name) && j[name].is_string() ? j[name].get<std::string>() : std::string();
}

}  // namespace kelvora::auth
