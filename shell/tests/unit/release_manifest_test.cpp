/*
 * parse_release_manifest picks the download for one target and bundle kind. An entry named
 * "<target>-<kind>" wins over the plain target entry, and a manifest without platforms may give
 * url and signature at top level. Most defects, including a missing signature, an incomplete
 * version or mistyped notes, collapse into one generic message. Only a platforms object that lacks
 * this target gets the message naming it.
 */
#include "lib/release_manifest.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

constexpr char kInvalid[] = "Could not fetch a valid release JSON from the remote";
// The target named here is the one the test passes to the parser.
constexpr char kMissing[] =
    "the platform `linux-x86_64` was not found in the response `platforms` object";

TEST(ReleaseManifest, PicksThisBuildsEntry) {
  const struct {
    const char* name;
    const char* body;
    const char* url;  // expected, or nullptr for an error
    const char* error;
  } cases[] = {
      {"target",
       R"({"version":"2.6.0","platforms":{"linux-x86_64":{"url":"u1","signature":"s1"}}})", "u1",
       nullptr},
      {"bundle kind preferred",
       R"({"version":"2.6.0","platforms":{"linux-x86_64":{"url":"u1","signature":"s1"},
           "linux-x86_64-tar":{"url":"u2","signature":"s2"}}})",
       "u2", nullptr},
      {"top-level url", R"({"version":"2.6.0","notes":"n","pub_date":"2026-12-01T10:00:00Z",
           "url":"u3","signature":"s3"})",
       "u3", nullptr},
      {"other platforms only",
       R"({"version":"2.6.0","platforms":{"darwin-x86_64":{"url":"u","signature":"s"}}})", nullptr,
       kMissing},
      {"entry without signature", R"({"version":"2.6.0","platforms":{"linux-x86_64":{"url":"u"}}})",
       nullptr, kInvalid},
      {"no url anywhere", R"({"version":"2.6.0"})", nullptr, kInvalid},
      {"no version", R"({"url":"u","signature":"s"})", nullptr, kInvalid},
      {"version not semantic", R"({"version":"2.6","url":"u","signature":"s"})", nullptr, kInvalid},
      {"notes not text", R"({"version":"2.6.0","notes":5,"url":"u","signature":"s"})", nullptr,
       kInvalid},
      {"platforms not an object", R"({"version":"2.6.0","platforms":[]})", nullptr, kInvalid},
      {"not json", "<html>502</html>", nullptr, kInvalid},
      {"array", "[]", nullptr, kInvalid},
  };
  for (const auto& c : cases) {
    // With target "linux-x86_64" and kind "tar", the "linux-x86_64-tar" entry is preferred, giving
    // "u2" in the second case.
    auto m = parse_release_manifest(c.body, "linux-x86_64", "tar");
    if (c.url != nullptr) {
      ASSERT_TRUE(m.ok()) << c.name << ": " << m.error();
      EXPECT_EQ(m->url, c.url) << c.name;
      EXPECT_EQ(m->version, "2.6.0") << c.name;
    } else {
      ASSERT_FALSE(m.ok()) << c.name;
      EXPECT_EQ(m.error(), c.error) << c.name;
    }
  }
}

// The expected name is checked only on x86-64 Linux; elsewhere the test has no assertions.
TEST(ReleaseManifest, TargetNamesThisPlatform) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(release_target(), "linux-x86_64");
#endif
}

}  // namespace
}  // namespace kelvora
