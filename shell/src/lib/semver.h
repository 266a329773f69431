// Semantic versions (MAJOR.MINOR.PATCH[-pre-release][+build]) and their precedence, for
// deciding whether a published release is newer than the running program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;                     // ignored for precedence
};

// Strict: no leading zeros in numbers, non-empty identifiers of [0-9A-Za-z-]. A leading "v"
// is accepted, as release tooling often writes one.
std::optional<SemVer> parse_semver(std::string_view text);

// <0, 0, >0 by precedence: pre-releases come before their release, identifiers compare
// numerically when both are numbers, numbers before words, and a longer list wins a tie.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace kelvora
