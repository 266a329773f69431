// What every request handler shares: the database, its schema, the keys and the procedures.
#pragma once
#include <memory>
#include <string>

#include "auth/keys.hpp"
#include "db/database.hpp"
#include "procedures/registry.hpp"
#include "realtime/signals.hpp"

namespace kelvora {

namespace realtime {
class Hub;
}

struct ServerContext {
  std::unique_ptr<db::Database> db;
  db::Schema schema;
  auth::Keys keys;
  procedures::Registry procedures;
  long long access_token_seconds = 3600;
  // Change signals go here after commit (null: nobody listens, as in tests and tools).
  std::shared_ptr<realtime::SignalSink> signals;
  std::shared_ptr<realtime::Hub> realtime;  // the channel hub while the server runs
  // Stored objects live under <data_dir>/storage.
  std::string data_dir;
};

}  // namespace kelvora
