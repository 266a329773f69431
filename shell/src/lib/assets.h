// Answers the window's requests for pages and files from the embedded asset table: request path
// → table key (with the single-page fallbacks), brotli decompression and content type.
// The URL scheme and the hand-over to the web view belong to the platform code, not here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/asset_table.h"

namespace kelvora {

struct Asset {
  std::string body;
  std::string content_type;
  std::string key;  // the table key that answered, e.g. "/index.html" for an application route
};

class AssetServer {
 public:
  explicit AssetServer(const AssetTable& table);

  // Never fails: a path matching no file gets the application document "/index.html".
  Asset serve(std::string_view request_path) const;

  // Exact key lookup, no fallbacks; nullptr when the key is not embedded.
  const AssetEntry* find(std::string_view key) const;
  // The decompressed bytes of an exact key; nothing when absent or undecodable.
  std::optional<std::string> read(std::string_view key) const;

  bool has_index() const;
  std::size_t size() const;
  std::vector<std::string> keys() const;

 private:
  const AssetTable& table_;
};

// Content type from the extension of path (case-insensitive); for other names, from the bytes.
std::string content_type_for(std::string_view path, std::string_view body);

}  // namespace kelvora
