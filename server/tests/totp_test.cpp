// Codes against RFC 6238's SHA-1 vectors, the ±1 step window, base32 and sealed secrets.
#include "auth/totp.hpp"

#include <gtest/gtest.h>

using namespace kelvora::auth;

// The RFC secret is the 20-byte ASCII string. Time is divided by the 30-second step to get the
// counter, so t=59 gives step 1.
TEST(Totp, MatchesTheRfcVectors) {
  const std::string secret = "12345678901234567890";
  struct Row {
    long long t;
    const char* code;  // the RFC's eight digits, last six
  } rows[] = {{59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
              {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"}};
  for (auto& r : rows) EXPECT_EQ(totp_code(secret, r.t / 30), r.code) << "t=" << r.t;
}

// now = 1111111111 gives step 37037037. Steps 37037036 through 37037038 match, and totp_match
// returns the step that matched; steps two away do not match.
TEST(Totp, AcceptsOneStepEitherSideAndNoFurther) {
  const std::string secret = "12345678901234567890";
  const long long now = 1111111111;
  const long long step = now / 30;
  for (long long d : {-1, 0, 1})
    EXPECT_EQ(totp_match(secret, totp_code(secret, step + d), now), step + d) << "offset " << d;
  for (long long d : {-2, 2})
    EXPECT_FALSE(totp_match(secret, totp_code(secret, step + d), now)) << "offset " << d;
  // An empty code and a five-digit code are refused.
  EXPECT_FALSE(totp_match(secret, "", now));
  EXPECT_FALSE(totp_match(secret, "12345", now));
}

TEST(Totp, Base32RoundTripAndRejectsForeignCharacters) {
  std::string bytes = "\x01\xff\x10 secret\x00\x7f";
  std::string back;
  // The round trip must reproduce arbitrary bytes, including 0xff and control bytes.
  ASSERT_TRUE(base32_decode(base32_encode(bytes), back));
  EXPECT_EQ(back, bytes);
  // 20 bytes are 160 bits, which give 32 base32 characters with no padding.
  EXPECT_EQ(base32_encode("12345678901234567890"), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
  // '1' is outside the base32 alphabet, so decoding fails.
  EXPECT_FALSE(base32_decode("GEZ1", back));
}

TEST(Totp, SealedSecretOpensOnlyWithTheSameServerSecretAndIsNotStoredPlain) {
  const std::string secret = "12345678901234567890";
  std::string sealed = seal_secret(secret, std::string(64, 'a'));
  // The hex spelling of the secret's leading digits must not appear in the sealed text.
  EXPECT_EQ(sealed.find("3132333435"), std::string::npos);
  EXPECT_NE(seal_secret(secret, std::string(64, 'a')), sealed) << "fresh nonce each time";
  EXPECT_EQ(open_secret(sealed, std::string(64, 'a')), secret);
  // A different server secret fails to open it.
  EXPECT_FALSE(open_secret(sealed, std::string(64, 'b')));
  // Changes the last character between '0' and '1', so the sealed text differs in exactly one
  // character.
  sealed[sealed.size() - 1] = sealed.back() == '0' ? '1' : '0';
  EXPECT_FALSE(open_secret(sealed, std::string(64, 'a'))) << "tampering is noticed";
}

TEST(Totp, EnrolmentUriAndQrCode) {
  std::string uri = otpauth_uri("Kelvora", "a+b@x.test", "ABC");
  // + and @ in the account name are percent-encoded in the label. The query fixes SHA1, six digits
  // and a 30-second period.
  EXPECT_EQ(uri,
            "otpauth://totp/Kelvora:a%2Bb%40x.test?secret=ABC&issuer=Kelvora&algorithm=SHA1&"
            "digits=6&period=30");
  std::string svg = qr_svg(uri);
  // The QR image is SVG text from its very first character.
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_EQ(svg.find('#'), std::string::npos) << "a '#' would end the data URL early";
}
