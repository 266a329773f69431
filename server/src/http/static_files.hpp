// Serves the built front end from a directory, with the single-page history fallback.
#pragma once
#include <optional>
#include <string>

#include "http/api.hpp"

namespace kelvora::http {

// Which file answers `path` ("/shop/*", "/kiosk", "/kiosk/*" → shop.html; any other path that
// is not a file → index.html). Paths that try to leave the directory get nothing.
std::optional<std::string> resolve_static(const std::string& root, const std::string& path);

ApiResponse serve_static(const std::string& root, const ApiRequest& req);

}  // namespace kelvora::http
