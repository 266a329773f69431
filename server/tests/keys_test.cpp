// Secrets are created once, private to the owner, and stable across starts.
#include "auth/keys.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "auth/jwt.hpp"

TEST(Keys, CreatedPrivateOnceAndReused) {
  // The directory name carries the process id, and it is removed first so that the first load has
  // to create the files.
  auto dir =
      std::filesystem::temp_directory_path() / ("kelvora-keys-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto first = kelvora::auth::Keys::load_or_create(dir);
  auto again = kelvora::auth::Keys::load_or_create(dir);
  // The second load must read back the same secrets rather than generate new ones.
  EXPECT_EQ(first.jwt_secret(), again.jwt_secret());
  EXPECT_EQ(first.anon_key(), again.anon_key());
  for (auto name : {"secrets.json", "service-key"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
    // Masking with 0777 keeps only the permission bits, which must be owner read and write alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  // The anon key is itself a token signed with the JWT secret and carrying role "anon".
  auto anon = kelvora::auth::verify_jwt(first.anon_key(), first.jwt_secret());
  ASSERT_TRUE(anon.ok);
  EXPECT_EQ(anon.payload["role"], "anon");
  std::filesystem::remove_all(dir);
}
