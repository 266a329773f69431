// The release manifest the update endpoint publishes ("latest.json"): which version is out and,
// for this build's target, where its archive is and the signature over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "semver.h"

namespace kelvora {

inline constexpr char kInvalidReleaseJson[] =
    "Could not fetch a valid release JSON from the remote";

// Operating system and processor of this build, e.g. "linux-x86_64".
std::string release_target();
// How this platform's installable is packed: one directory tree in a tar.gz archive.
inline constexpr char kBundleKind[] = "tar";

struct ReleaseManifest {
  std::string version;
  SemVer semver;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

// Entries of `platforms` are looked up as "<target>-<bundle kind>", then "<target>"; without
// `platforms`, the top-level `url` and `signature` serve every target.
Result<ReleaseManifest> parse_release_manifest(std::string_view body, std::string_view target,
                                               std::string_view bundle_kind);

}  // namespace kelvora
