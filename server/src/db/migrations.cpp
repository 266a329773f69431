// Migration runner: records applied versions in schema_migrations and skips them next time.
#include "db/migrations.hpp"

#include <algorithm>
#include <set>

namespace kelvora::db {

std::vector<std::string> migrate(Database& db, const std::vector<Migration>& migrations) {
  // Creates the bookkeeping table first, so the read below also works on a fresh database.
  db.exec_script(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version text PRIMARY KEY, applied_at text NOT "
      "NULL)");
  std::set<std::string> done;
  db.read([&](Connection& c) {
    for (auto& r : c.query("SELECT version FROM schema_migrations").rows)
      done.insert(std::get<std::string>(r[0]));
  });
  auto ordered = migrations;
  // Migrations run in string order of version, not list order. For example, "0002" runs before
  // "0010", but "10" would sort before "9".
  std::sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a.version < b.version; });
  std::vector<std::string> applied;
  for (const auto& m : ordered) {
    if (done.count(m.version)) continue;
    // A script and its version row share one write transaction. If the script fails, both roll
    // back and the exception stops any later migrations, while earlier ones stay applied.
    db.write([&](Connection& c) {
      c.exec_script(m.sql);
      c.exec("INSERT INTO schema_migrations (version, applied_at) VALUES (?, now())", {m.version});
    });
    applied.push_back(m.version);
  }
  // Returns only the versions applied by this call; the list is empty when all were already done.
  return applied;
}

}  // namespace kelvora::db
