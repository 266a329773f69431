// The migration runner: each file once, in order, and a failing file leaves no trace.
#include "db/migrations.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

using namespace kelvora::db;

TEST(Migrations, AppliesOnceAndRollsBackAFailingFile) {
  auto path = std::filesystem::temp_directory_path() /
              ("kelvora-mig-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  {
    auto db = open_sqlite(path.string(), 1);
    std::vector<Migration> ms = {{"0002_b", "CREATE TABLE b (id text PRIMARY KEY);"},
                                 {"0001_a", "CREATE TABLE a (id text PRIMARY KEY);"}};
    // The migrations are listed out of order but applied sorted by name, and the applied names are
    // returned in that order. A second run applies nothing.
    EXPECT_EQ(migrate(*db, ms), (std::vector<std::string>{"0001_a", "0002_b"}));
    EXPECT_TRUE(migrate(*db, ms).empty());

    // The first statement creates c, and the second fails because a already exists.
    ms.push_back({"0003_bad", "CREATE TABLE c (id text); CREATE TABLE a (id text);"});
    EXPECT_THROW(migrate(*db, ms), DbError);
    auto schema = db->load_schema();
    EXPECT_FALSE(schema.count("c")) << "the failing file's first statement was rolled back";
    // Once the same file name is corrected, it is applied. This shows the failed attempt was not
    // recorded as applied.
    ms.back().sql = "CREATE TABLE c (id text);";
    EXPECT_EQ(migrate(*db, ms), (std::vector<std::string>{"0003_bad"}));
  }
  // SQLite can leave -wal and -shm files beside the database, so all three paths are removed.
  for (auto ext : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + ext);
}
