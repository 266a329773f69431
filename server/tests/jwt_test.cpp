// Token checks: a good token passes; tampering, another key, expiry and "none" fail.
#include "auth/jwt.hpp"

#include <gtest/gtest.h>

using namespace kelvora::auth;

TEST(Jwt, RefusesEveryAlteredToken) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  nlohmann::json claims{{"sub", "u1"}, {"role", "authenticated"}, {"exp", 2000}};
  std::string good = sign_jwt(claims, key);
  // A "now" of 1000 lies before the exp of 2000. The "expired" case checks at exactly 2000, so an
  // exp equal to now already counts as expired.
  ASSERT_TRUE(verify_jwt(good, key, 1000).ok);
  EXPECT_EQ(verify_jwt(good, key, 1000).payload["sub"], "u1");

  // A token is header.payload.signature, so dot and dot2 bracket the payload and let one part be
  // swapped while the others are kept.
  auto dot = good.find('.');
  auto dot2 = good.find('.', dot + 1);
  std::string other_payload = base64url_encode(R"({"sub":"u2","role":"authenticated","exp":2000})");
  // This forged token has a header naming alg "none", the original payload and an empty signature
  // after the final dot.
  std::string none =
      base64url_encode(R"({"alg":"none","typ":"JWT"})") + good.substr(dot, dot2 - dot) + ".";
  struct Case {
    const char* name;
    std::string token;
    long long now;
    const char* error;
  } cases[] = {
      {"other key", sign_jwt(claims, "another-key-another-key-another!!"), 1000,
       "invalid JWT: signature is invalid"},
      {"changed payload", good.substr(0, dot + 1) + other_payload + good.substr(dot2), 1000,
       "invalid JWT: signature is invalid"},
      {"expired", good, 2000, "JWT expired"},
      {"alg none", none, 1000, "invalid JWT: unsupported signing algorithm"},
      {"garbage", "abc", 1000, "invalid JWT: token is malformed"},
  };
  for (const auto& c : cases) {
    auto r = verify_jwt(c.token, key, c.now);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}
