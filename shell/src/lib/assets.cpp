// Request handling over the embedded asset table: path normalisation, the lookup order with its
// index-document fallback, decompression and content types.

#include "lib/assets.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <utility>

#include "lib/asset_hash.h"
#include "lib/log.h"

namespace kelvora {
namespace {

// The application document: the start key for the root path and the last candidate in serve, so
// routes that match no file still load the page.
constexpr std::string_view kIndexKey = "/index.html";

// Gives -1 for a non-hex character so percent_decode can tell a malformed escape from a valid one.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XY" becomes the byte XY; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Example: "a%2Fb" decodes to "a/b"; in "%zz" the hex test fails, the "%" is copied, and the
    // next two characters are handled on the following turns.
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]);
      const int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

// The key the lookup starts from: no query or fragment, one trailing "/" removed, percent-encoding
// undone, a leading "/", and the root meaning the application document.
std::string first_key_for(std::string_view request_path) {
  // Query and fragment are cut before decoding, so an encoded "%3F" stays part of the name; with
  // neither present, find_first_of gives npos and substr keeps the whole path.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  // Only one slash goes: "/docs/" becomes "/docs", and "/" becomes empty, which then maps to the
  // application document.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string key = percent_decode(request_path);
  if (key.empty()) return std::string(kIndexKey);
  // A path without its own leading slash, such as "app.js", becomes "/app.js" to match the form of
  // the table's keys.
  if (key.front() != '/') key.insert(key.begin(), '/');
  return key;
}

std::optional<std::string> decompress(const AssetTable& table, const AssetEntry& entry) {
  // The buffer is sized from the table's recorded size; the decoder reports in decoded how many
  // bytes it wrote, so a stream that yields a different length fails the check below.
  std::string out(entry.size, '\0');
  std::size_t decoded = out.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(entry.compressed_size, table.blob + entry.offset, &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) return std::nullopt;
  return out;
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

// Only s is folded, so prefix must already be lower case; "<!DOCTYPE HTML>" then matches
// "<!doctype html".
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

// Well-formed UTF-8 without control characters other than tab, line feed, form feed and
// carriage return.
bool is_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7f) {
        return false;
      }
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    // The lead byte gives the sequence length and its payload bits; for "é", C3 A9 gives len 2 and
    // cp = 0x03 << 6 | 0x29 = 0xE9.
    if ((c & 0xe0) == 0xc0) {
      len = 2;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      len = 3;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    constexpr std::array<std::uint32_t, 5> kMinForLength = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 yields cp 0, below the two-byte minimum 0x80), values past
    // U+10FFFF and UTF-16 surrogate halves.
    if (cp < kMinForLength[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += len;
  }
  return true;
}

std::string sniff_content_type(std::string_view body) {
  constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
  if (body.starts_with(kPng)) return "image/png";
  if (body.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (body.starts_with("GIF87a") || body.starts_with("GIF89a")) return "image/gif";
  if (body.starts_with("wOF2")) return "font/woff2";
  // The wasm signature starts with a NUL, so its length is given explicitly; a plain literal would
  // end at the NUL.
  if (body.starts_with(std::string_view("\0asm", 4))) return "application/wasm";
  if (!is_text(body)) return "application/octet-stream";

  std::string_view text = body;
  // A UTF-8 byte order mark and leading white space are skipped before matching markup; text made
  // only of white space ends up empty and falls through to plain text.
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n\f");
  text.remove_prefix(start == std::string_view::npos ? text.size() : start);
  if (starts_with_nocase(text, "<!doctype html") || starts_with_nocase(text, "<html")) {
    return "text/html; charset=utf-8";
  }
  if (starts_with_nocase(text, "<svg") ||
      (starts_with_nocase(text, "<?xml") && text.find("<svg") != std::string_view::npos)) {
    return "image/svg+xml";
  }
  // Only the first character decides; the body is not parsed as JSON.
  if (text.starts_with("{") || text.starts_with("[")) return "application/json";
  return "text/plain; charset=utf-8";
}

struct ExtensionType {
  std::string_view extension;
  std::string_view content_type;
};

// Extensions are lower case and are compared exactly with the lowercased extension of the name;
// the first match wins.
constexpr ExtensionType kExtensionTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"txt", "text/plain; charset=utf-8"},
    {"xml", "application/xml"},
    {"wasm", "application/wasm"},
};

}  // namespace

std::string content_type_for(std::string_view path, std::string_view body) {
  // Only the last path segment is searched for a dot, so "/v1.2/app" has no extension and its
  // bytes decide.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file (".htaccess"), not an extension.
  if (dot != std::string_view::npos && dot != 0) {
    // Example: "/img/Logo.PNG" gives "png" and "image/png"; "/archive.tar.gz" gives only "gz",
    // which is not listed, so the bytes decide.
    const std::string extension = lowercase(name.substr(dot + 1));
    for (const auto& [ext, type] : kExtensionTypes) {
      if (ext == extension) return std::string(type);
    }
  }
  return sniff_content_type(body);
}

AssetServer::AssetServer(const AssetTable& table) : table_(table) {}

const AssetEntry* AssetServer::find(std::string_view key) const {
  // An empty table has no slots or buckets to index, so the lookup stops before hashing.
  if (table_.count == 0 || table_.bucket_count == 0) return nullptr;
  const std::uint64_t h = asset_hash::hash_key(key, table_.seed);
  const std::uint32_t displacement =
      table_.displacements[asset_hash::bucket_of(h, table_.bucket_count)];
  const AssetEntry& entry = table_.entries[asset_hash::slot_of(h, displacement, table_.count)];
  // The perfect hash gives each stored key its own slot but also maps any other string to some
  // slot, so the stored key must be compared to tell a hit from a stray.
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::string> AssetServer::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return decompress(table_, *entry);
}

Asset AssetServer::serve(std::string_view request_path) const {
  const std::string key = first_key_for(request_path);
  // Example: "/about" tries "/about", "/about.html", "/about/index.html" and then "/index.html";
  // for the root the key already is "/index.html", so it is not added twice.
  std::vector<std::string> candidates = {key, key + ".html", key + "/index.html"};
  if (key != kIndexKey) candidates.emplace_back(kIndexKey);
  for (const std::string& candidate : candidates) {
    const AssetEntry* entry = find(candidate);
    if (entry == nullptr) continue;
    std::optional<std::string> body = decompress(table_, *entry);
    if (!body) {
      // Damaged data must not reach the page; the application document stands in, as for a
      // missing file.
      log_warning("embedded file " + candidate + " could not be decompressed");
      continue;
    }
    // The type follows the candidate that answered, not the request, so a route answered by
    // "/index.html" is served as HTML.
    std::string type = content_type_for(candidate, *body);
    return Asset{std::move(*body), std::move(type), candidate};
  }
  log_warning("embedded application document is missing or damaged");
  // Reached only when the application document is absent or undecodable too: an empty HTML body
  // with an empty key.
  return Asset{std::string(), "text/html; charset=utf-8", std::string()};
}

bool AssetServer::has_index() const {
  return read(kIndexKey).has_value();
}

std::size_t AssetServer::size() const {
  return table_.count;
}

std::vector<std::string> AssetServer::keys() const {
  std::vector<std::string> out;
  out.reserve(table_.count);
  // Keys come out in slot order, which the hash decides, not path order.
  for (std::size_t i = 0; i < table_.count; ++i) out.emplace_back(table_.entries[i].key);
  return out;
}

}  // namespace kelvora
