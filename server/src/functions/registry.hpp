// Server functions: named C++ handlers reached at /functions/v1/<name>, with the caller
// resolved from the token, JSON in and out, and failures answered as {error: "<text>"}.
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "access/caller.hpp"
#include "http/api.hpp"
#include "server_context.hpp"

namespace kelvora::functions {

struct FunctionCall {
  const http::ApiRequest& req;
  const access::Caller& caller;
  nlohmann::json body;  // null when the request had none
  ServerContext& ctx;
};

// Thrown by a handler: answered with `status` and {error: message}.
struct FunctionError : std::runtime_error {
  int status;
  FunctionError(int st, const std::string& message) : std::runtime_error(message), status(st) {}
};

struct Function {
  std::function<nlohmann::json(FunctionCall&)> handler;
  // Functions that take passwords, codes or keys are limited per caller.
  bool takes_secrets = false;
};

class Registry {
 public:
  void add(const std::string& name, Function f) { functions_[name] = std::move(f); }
  const Function* find(const std::string& name) const {
    auto it = functions_.find(name);
    return it == functions_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Function> functions_;
};

// Calls per key within a sliding window; the oldest keys are dropped when too many pile up.
class RateLimiter {
 public:
  RateLimiter(size_t max_calls, std::chrono::seconds window) : max_(max_calls), window_(window) {}
  bool allow(const std::string& key,
             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

 private:
  size_t max_;
  std::chrono::seconds window_;
  std::mutex mu_;
  std::unordered_map<std::string, std::deque<std::chrono::steady_clock::time_point>> calls_;
};

// Every function of the server; each area adds its own here.
void register_all(Registry& r);
void register_health(Registry& r);
void register_sign_in(Registry& r);
void register_email_codes(Registry& r);
void register_affiliates(Registry& r);

http::ApiResponse handle_functions(const http::ApiRequest& req, ServerContext& ctx);

}  // namespace kelvora::functions
