// Object keys: what may become an object name.
#include <gtest/gtest.h>

#include "storage/storage_api.hpp"

using kelvora::storage::key_problem;

// Keys are accepted as relative, non-empty paths of plain segments, where spaces and non-ASCII
// letters are fine. Refused: dot segments, a leading slash, empty or trailing segments, backslash
// paths, NUL, newline, DEL and a 1025-character key.
TEST(StorageKeys, RefusesTraversalAbsoluteAndControlCharacters) {
  struct Row {
    std::string key;
    bool ok;
  } rows[] = {
      {"latest.json", true},
      {"b1/display/1700000000000.png", true},
      {"name with spaces/ünïcode.txt", true},
      {"..", false},
      {"a/../b", false},
      {"a/..", false},
      {"./a", false},
      {"/etc/passwd", false},
      {"a//b", false},
      {"a/", false},
      {"", false},
      {"a\\..\\b", false},
      {std::string("a\0b", 3), false},
      {"a\nb", false},
      {"a\x7f", false},
      {std::string(1025, 'a'), false},
  };
  // key_problem returns an empty string for an acceptable key and a reason otherwise.
  for (auto& r : rows) EXPECT_EQ(key_problem(r.key).empty(), r.ok) << "key \"" << r.key << "\"";
}
