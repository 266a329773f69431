// The per-caller limit of functions that take secrets.
#include <gtest/gtest.h>

#include "functions/registry.hpp"

using kelvora::functions::RateLimiter;

TEST(FunctionLimit, CountsPerCallerWithinTheWindow) {
  // The limit is three calls per caller key in a 60-second window. The fourth call at 59 s is
  // refused, while a call at 61 s is allowed once the first three have left the window.
  RateLimiter limit(3, std::chrono::seconds(60));
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.allow("fn|user:a", t0));
  EXPECT_FALSE(limit.allow("fn|user:a", t0 + std::chrono::seconds(59)));
  EXPECT_TRUE(limit.allow("fn|user:b", t0)) << "another caller has its own count";
  EXPECT_TRUE(limit.allow("fn|user:a", t0 + std::chrono::seconds(61))) << "the window moved on";
}
