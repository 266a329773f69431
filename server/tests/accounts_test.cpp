// The password rules every password form shares, and the CAPTCHA token check.
#include "auth/accounts.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>

using namespace kelvora::auth;

// Each rejected row breaks a single rule, so its expected message pins which check failed. The two
// rows with an address show the address's local part feeding the guessable-password check when it
// is at least 3 characters long.
TEST(PasswordRules, FirstFailingRuleIsNamed) {
  struct Row {
    const char* password;
    const char* email;
    const char* failure;  // "" = accepted
  } rows[] = {
      {"Ab1!xyz", "", "Password needs: at least 8 characters."},
      {"abcdefg1!", "", "Password needs: an uppercase letter (a–z)."},
      {"ABCDEFG1!", "", "Password needs: a lowercase letter (a–z)."},
      {"Abcdefgh!", "", "Password needs: a number (0–9)."},
      {"Abcdefgh1", "", "Password needs: a symbol (!@#$…)."},
      {"P@ssw0rd", "", "Password needs: not a common or guessable password."},
      {"Maria-2024x", "maria@shop.test", "Password needs: not a common or guessable password."},
      {"Jo-2024-xyz", "jo@shop.test", ""},  // a local part under 3 characters is not checked
      {"Till-Roll-42x", "cara@shop.test", ""},
  };
  // The password is streamed into the failure output so a failing row can be told apart.
  for (const auto& r : rows)
    EXPECT_EQ(password_rule_failure(r.password, r.email), r.failure) << r.password;
}

namespace {
// Builds a token in the shape captcha_passes is expected to accept: "<expiry>.<nonce>.<hex
// HMAC-SHA256 of 'expiry.nonce' under secret>". For example, an expiry of 1060 with nonce "n1"
// gives "1060.n1." followed by 64 hex digits.
std::string token(const std::string& secret, long long expiry, const std::string& nonce) {
  std::string part = std::to_string(expiry) + "." + nonce;
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(secret.data()),
                              secret.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(part.data()),
                                part.size());
  crypto_auth_hmacsha256_final(&st, mac);
  // The 32-byte MAC takes 64 hex digits, and sodium_bin2hex also writes a terminating NUL.
  char hex[sizeof mac * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return part + "." + hex;
}
}  // namespace

TEST(Captcha, OnlyCheckedWithASecretAndEachTokenOnce) {
  ASSERT_GE(sodium_init(), 0);
  AccountSettings off;
  // With default settings the secret is empty, and then any token passes, including an empty one.
  EXPECT_TRUE(captcha_passes(off, ""));
  AccountSettings on;
  on.captcha_secret = "captcha-secret-for-tests";
  long long now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::string good = token(on.captcha_secret, now + 60, "n1");
  EXPECT_TRUE(captcha_passes(on, good));
  // The same caller settings are used again, so an accepted token must be remembered and refused
  // the second time.
  EXPECT_FALSE(captcha_passes(on, good)) << "a token is good once";
  EXPECT_FALSE(captcha_passes(on, ""));
  EXPECT_FALSE(captcha_passes(on, token("another-secret", now + 60, "n2")));
  EXPECT_FALSE(captcha_passes(on, token(on.captcha_secret, now - 1, "n3"))) << "expired";
  // A token expiring one minute ahead passes and one expiring an hour ahead does not, so the
  // accepted expiry has an upper bound between the two.
  EXPECT_FALSE(captcha_passes(on, token(on.captcha_secret, now + 3600, "n4"))) << "too far ahead";
  EXPECT_FALSE(captcha_passes(on, "123.abc.zz"));
}
