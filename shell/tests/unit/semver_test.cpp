/*
 * Checks semantic-version parsing and precedence. The core compares numerically (2.5.10 above
 * 2.5.3), and a pre-release sorts below its release. Numeric identifiers compare as numbers
 * (beta.2 below beta.11) and sort below alphanumeric ones, and a shorter identifier list sorts
 * first when it is a prefix.
 */
#include "lib/semver.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(SemVer, OrdersByPrecedence) {
  // Each version is lower than the next one.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                             "1.0.0-rc.1",  "1.0.0",         "2.5.2",
                             "2.5.3-rc.1",  "2.5.3",         "2.5.10",
                             "2.6.0",       "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parse_semver(ascending[i]);
    auto b = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_LT(compare_semver(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare_semver(*b, *a), 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata does not count; a leading "v" is tolerated.
  EXPECT_EQ(compare_semver(*parse_semver("2.5.3+build.7"), *parse_semver("v2.5.3")), 0);
}

// Refused: wrong part counts, leading zeros, an empty pre-release, build or identifier, non-ASCII,
// stray spaces, a sign, and a core number too large to hold.
TEST(SemVer, RefusesWhatIsNotAVersion) {
  for (const char* bad :
       {"", "2.5", "2.5.3.1", "02.5.3", "2.05.3", "2.5.3-", "2.5.3-01", "2.5.3+", "2.5.3-a..b",
        "2.5.3-é", "x.y.z", "2.5.3 ", "-1.0.0", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(bad).has_value()) << '"' << bad << '"';
  }
  auto v = parse_semver("1.2.3-rc.1+sha.5114f85");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "sha.5114f85");
}

}  // namespace
}  // namespace kelvora
