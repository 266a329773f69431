// Static file answers: file lookup inside the root only, content types, history fallback.
#include "http/static_files.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace kelvora::http {
namespace fs = std::filesystem;

// Returns the file for a URL path, or the fallback page.
std::optional<std::string> resolve_static(const std::string& root, const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  // Any ".." segment or backslash is refused before touching the file system.
  std::string rel = path.substr(1);
  // A backslash or NUL byte makes the path unusable for the checks below, so such paths get
  // nothing.
  if (rel.find('\\') != std::string::npos || rel.find('\0') != std::string::npos)
    return std::nullopt;
  std::stringstream ss(rel);
  std::string seg;
  while (std::getline(ss, seg, '/'))
    if (seg == "..") return std::nullopt;
  // Canonicalising resolves symlinks and "." segments. The prefix test uses base plus "/", so a
  // sibling such as "/srv/www-old" does not pass for the root "/srv/www".
  fs::path base = fs::weakly_canonical(root);
  std::error_code ec;
  // "/" leaves rel empty and goes straight to the fallback. Directories and missing files also
  // fall through to the fallback page.
  if (!rel.empty()) {
    fs::path candidate = fs::weakly_canonical(base / rel, ec);
    auto b = base.string(), c = candidate.string();
    if (!ec && c.rfind(b + "/", 0) == 0 && fs::is_regular_file(candidate, ec)) return c;
  }
  // "/shop" and "/shop/..." map to shop.html, but "/shopping" is not matched and gets index.html.
  bool shop = path == "/kiosk" || path.rfind("/kiosk/", 0) == 0 || path.rfind("/shop/", 0) == 0 ||
              path == "/shop";
  fs::path fallback = base / (shop ? "shop.html" : "index.html");
  if (fs::is_regular_file(fallback, ec)) return fallback.string();
  return std::nullopt;
}

// Reads the resolved file into memory and answers 200. A path with no file and no fallback page
// gets the JSON 404 in the table error shape.
ApiResponse serve_static(const std::string& root, const ApiRequest& req) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"}};
  ApiResponse r;
  auto file = resolve_static(root, req.path);
  if (!file) {
    r = ApiResponse::json_body(404, json{{"code", "not_found"},
                                         {"message", "Not found"},
                                         {"details", nullptr},
                                         {"hint", nullptr}});
    return r;
  }
  std::ifstream in(*file, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  r.body = buf.str();
  auto ext = fs::path(*file).extension().string();
  // The extension lookup is case-sensitive, so ".PNG" and unknown extensions are served as
  // application/octet-stream.
  auto it = types.find(ext);
  r.headers.emplace_back("Content-Type",
                         it == types.end() ? "application/octet-stream" : it->second);
  // HTML gets no-cache so that a new build is picked up at once, while other files may be cached
  // for an hour.
  r.headers.emplace_back("Cache-Control", ext == ".html" ? "no-cache" : "public, max-age=3600");
  if (req.method == "HEAD") r.body.clear();
  return r;
}

}  // namespace kelvora::http
