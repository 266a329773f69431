/*
 * Reads the manifest from the update endpoint with nlohmann::json, with exceptions turned off.
 * parse_release_manifest requires a version that parses as semver and accepts optional string
 * notes and pub_date. It then takes url and signature either from the top level or from the
 * platforms entry chosen for the target. Any malformed field yields kInvalidReleaseJson.
 */
#include "release_manifest.h"

#include <nlohmann/json.hpp>

namespace kelvora {
namespace {

using nlohmann::json;

// An absent or null field leaves out untouched and succeeds; only a present non-string value
// fails.
bool optional_text(const json& doc, const char* key, std::optional<std::string>& out) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_entry(const json& entry, ReleaseManifest& m) {
  if (!entry.is_object()) return false;
  auto url = entry.find("url");
  auto signature = entry.find("signature");
  if (url == entry.end() || signature == entry.end() || !url->is_string() ||
      !signature->is_string()) {
    return false;
  }
  m.url = url->get<std::string>();
  m.signature = signature->get<std::string>();
  // Both fields must be non-empty strings; empty ones fail just like missing ones.
  return !m.url.empty() && !m.signature.empty();
}

}  // namespace

std::string release_target() {
#if defined(__linux__)
  std::string os = "linux";
#elif defined(__APPLE__)
  std::string os = "darwin";
#else
  std::string os = "unknown";
#endif
#if defined(__x86_64__)
  return os + "-x86_64";
#elif defined(__aarch64__)
  return os + "-aarch64";
#else
  return os + "-unknown";
#endif
}

Result<ReleaseManifest> parse_release_manifest(std::string_view body, std::string_view target,
                                               std::string_view bundle_kind) {
  // With exceptions off, unparseable text gives a discarded value, which then fails the object
  // check.
  const json doc = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return make_error(kInvalidReleaseJson);

  ReleaseManifest m;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return make_error(kInvalidReleaseJson);
  m.version = version->get<std::string>();
  auto parsed = parse_semver(m.version);
  if (!parsed) return make_error(kInvalidReleaseJson);
  m.semver = std::move(*parsed);
  if (!optional_text(doc, "notes", m.notes) || !optional_text(doc, "pub_date", m.pub_date)) {
    return make_error(kInvalidReleaseJson);
  }

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || platforms->is_null()) {
    if (!read_entry(doc, m)) return make_error(kInvalidReleaseJson);
    return m;
  }
  if (!platforms->is_object()) return make_error(kInvalidReleaseJson);
  const std::string bundled = std::string(target) + "-" + std::string(bundle_kind);
  // For target "linux-x86_64" and kind "tar", this tries "linux-x86_64-tar" and then
  // "linux-x86_64". An entry that is found but malformed fails at once, without trying the next
  // key.
  for (const std::string& key : {bundled, std::string(target)}) {
    auto entry = platforms->find(key);
    if (entry == platforms->end()) continue;
    if (!read_entry(*entry, m)) return make_error(kInvalidReleaseJson);
    return m;
  }
  // Reached only when neither key exists in platforms.
  return make_error("the platform `" + std::string(target) +
                    "` was not found in the response `platforms` object");
}

}  // namespace kelvora
