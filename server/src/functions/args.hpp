// Reading a server function's JSON body: text members, and the signed-in caller it needs.
#pragma once
#include <string>

#include "functions/registry.hpp"

namespace kelvora::functions {

// The body as an object; a body sent as JSON text inside a string is read too.
inline nlohmann::json body_object(const FunctionCall& call) {
  nlohmann::json b = call.body;
  if (b.is_string()) b = nlohmann::json::parse(b.get<std::string>(), nullptr, false);
  return b.is_object() ? b : nlohmann::json::object();
}

// A text member, "" when missing or not text; longer than `max_len` is refused.
inline std::string text_member(const nlohmann::json& body, const char* name,
                               size_t max_len = 1000) {
  if (!body.contains(name) || !body[name].is_string()) return {};
  std::string s = body[name].get<std::string>();
  if (s.size() > max_len) throw FunctionError(400, std::string(name) + " is too long");
  return s;
}

inline void require_signed_in(const FunctionCall& call) {
  if (call.caller.role != access::Role::authenticated) throw FunctionError(401, "Sign in first.");
}

}  // namespace kelvora::functions
