// What every request handler shares: the database, its schema, the keys and the procedures.
#pragma once
#include <memory>

#include "auth/keys.hpp"
#include "db/database.hpp"
#include "procedures/registry.hpp"

namespace kelvora {

struct ServerContext {
  std::unique_ptr<db::Database> db;
  db::Schema schema;
  auth::Keys keys;
  procedures::Registry procedures;
  long long access_token_seconds = 3600;
};

}  // namespace kelvora
