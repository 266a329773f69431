/*
 * Checks that decode_base64 accepts only canonical standard-alphabet text with full padding, and
 * reports each refusal with an exact message. Symbols are reported as decimal byte values at
 * zero-based offsets, so a newline is 10 and "=" is 61. A round trip over all 256 byte values
 * covers the whole alphabet.
 */
#include "lib/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvora {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string bytes;  // expected decoded bytes, when `error` is empty
  std::string error;
};

TEST(Base64, DecodesCanonicalTextAndRefusesEverythingElse) {
  // 76 symbols and then a newline, as in line-wrapped encodings. The break is refused at offset 76
  // rather than skipped.
  const std::string line(76, 'A');
  // A length of 1 mod 4 is a length error, while 2 or 3 trailing symbols without "=" are a padding
  // error. A "=" anywhere but the last one or two places fails at the first such "=". "QR==" fails
  // because R leaves non-zero bits below the single decoded byte.
  const Case cases[] = {
      {"empty", "", "", ""},
      {"no padding needed", "QUJD", "ABC", ""},
      {"two pads", "QQ==", "A", ""},
      {"one pad", "QUI=", "AB", ""},
      {"binary", "G3AAGfo=", std::string("\x1bp\x00\x19\xfa", 5), ""},
      {"all symbols", "+/+/", "\xfb\xff\xbf", ""},
      {"line break at 76", line + "\nQUJD", "", "Invalid symbol 10, offset 76."},
      {"trailing line break", "QUJD\n", "", "Invalid symbol 10, offset 4."},
      {"space", "QU JD", "", "Invalid symbol 32, offset 2."},
      {"url-safe alphabet", "QU-_", "", "Invalid symbol 45, offset 2."},
      {"missing both pads", "QQ", "", "Invalid padding"},
      {"missing one pad", "QUI", "", "Invalid padding"},
      {"short padding", "QQ=", "", "Invalid padding"},
      {"missing pad after full quad", "QUJDQQ", "", "Invalid padding"},
      {"one symbol", "Q", "", "Invalid input length: 1"},
      {"five symbols", "QUJDQ", "", "Invalid input length: 5"},
      {"pad in the middle", "QQ==QUJD", "", "Invalid symbol 61, offset 2."},
      {"pad first", "====", "", "Invalid symbol 61, offset 0."},
      {"pad after one symbol", "Q===", "", "Invalid symbol 61, offset 1."},
      {"symbol after pad", "QQ=A", "", "Invalid symbol 61, offset 2."},
      {"three pads", "QUJDQ===", "", "Invalid symbol 61, offset 5."},
      {"non-zero bits after one byte", "QR==", "", "Invalid last symbol 82, offset 1."},
      {"non-zero bits after two bytes", "QUJ=", "", "Invalid last symbol 74, offset 2."},
      {"non-ascii byte", "QUJ\xc3", "", "Invalid symbol 195, offset 3."},
  };
  for (const auto& c : cases) {
    auto result = decode_base64(c.input);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
      EXPECT_EQ(std::string(result->begin(), result->end()), c.bytes) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  // The 256 byte values 0..255, encoded by a known-good encoder.
  std::string all;
  // Values above 127 wrap to negative char where char is signed, but the stored bytes are still
  // 0..255.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string encoded =
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BB"
      "QkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKD"
      "hIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TF"
      "xsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==";
  auto result = decode_base64(encoded);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(std::string(result->begin(), result->end()), all);
}

}  // namespace
}  // namespace kelvora
