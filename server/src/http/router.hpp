// Routing of parsed requests to the table, procedure, sign-in and static handlers, with CORS
// and the JSON error answer wrapped around all of them. No socket code here.
#pragma once
#include <string>
#include <vector>

#include "http/api.hpp"
#include "server_context.hpp"

namespace kelvora::http {

// The desktop program's private-scheme origin; always allowed.
inline constexpr const char* kDesktopOrigin = "kelvora://localhost";

class Router {
 public:
  Router(ServerContext& ctx, std::vector<std::string> allowed_origins, std::string static_dir);

  // Never throws: every failure becomes a JSON error answer.
  ApiResponse handle(const ApiRequest& req) const;
  // An answer produced outside handle() (such as 413 from the listener), with CORS added.
  ApiResponse error(const ApiRequest& req, int status, const std::string& code,
                    const std::string& message) const;

 private:
  ApiResponse dispatch(const ApiRequest& req) const;
  void add_cors(const ApiRequest& req, ApiResponse& res) const;

  ServerContext& ctx_;
  std::vector<std::string> origins_;
  std::string static_dir_;
};

}  // namespace kelvora::http
