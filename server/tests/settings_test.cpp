// Settings: flags win over the environment; bad input is a usage error, not a guess.
#include "http/settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using kelvora::http::parse_settings;

// Each of the three environment variables is set, and only some of them are overridden by flags.
TEST(Settings, FlagsOverrideEnvironment) {
  ::setenv("KELVORA_DATA_DIR", "/env/data", 1);
  ::setenv("KELVORA_LISTEN", "0.0.0.0:9000", 1);
  ::setenv("KELVORA_ALLOWED_ORIGINS", "http://a.test, http://b.test", 1);
  // Both flag forms are exercised: a value in the next argument (--listen) and a value after =
  // (--static-dir).
  auto r = parse_settings({"--listen", "127.0.0.1:1", "--static-dir=/site"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.settings.data_dir, "/env/data");
  EXPECT_EQ(r.settings.listen, "127.0.0.1:1");
  EXPECT_EQ(r.settings.static_dir, "/site");
  // The comma-separated origins are split, and the space after each comma is trimmed.
  EXPECT_EQ(r.settings.allowed_origins,
            (std::vector<std::string>{"http://a.test", "http://b.test"}));
  // A leading argument that is not a flag becomes the command.
  EXPECT_EQ(parse_settings({"demo", "--data-dir", "/d"}).settings.command, "demo");
  // Each case must yield a non-empty error. The cases are a listen address with no colon, a
  // non-numeric body limit, a flag missing its value and an unknown flag; bad[0] names the failing
  // case.
  for (auto bad : std::vector<std::vector<std::string>>{
           {"--listen", "nocolon"}, {"--body-limit", "lots"}, {"--data-dir"}, {"--what"}})
    EXPECT_NE(parse_settings(bad).error, "") << bad[0];
  ::unsetenv("KELVORA_DATA_DIR");
  ::unsetenv("KELVORA_LISTEN");
  ::unsetenv("KELVORA_ALLOWED_ORIGINS");
}
