// Remote procedures: a name → C++ function registry. Each call runs in one transaction
// with the caller already resolved; procedures know nothing of HTTP.
#pragma once
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "access/caller.hpp"
#include "db/database.hpp"
#include "realtime/signals.hpp"

namespace kelvora::procedures {

using json = nlohmann::json;

struct Call {
  db::Connection& db;
  const access::Caller& caller;
  const json& args;  // the "p_"-prefixed argument object
  std::string peer;
  // Rows the procedure changed in signal tables go here (signals->add); they are published
  // once the procedure's transaction has committed. Null where nobody listens.
  realtime::SignalBatch* signals = nullptr;
  // The database's tables, for answering rows with their column types. Null in some tools.
  const db::Schema* schema = nullptr;
  std::string data_dir;  // the server's data directory (settings files); empty in tools
};

// A refusal or business error of a procedure; `status` 400 for business errors,
// 401/403 only for real authentication or access failures.
struct ProcedureError : std::runtime_error {
  int status;
  std::string code;
  ProcedureError(int st, std::string c, const std::string& message)
      : std::runtime_error(message), status(st), code(std::move(c)) {}
};

struct Procedure {
  std::function<json(Call&)> run;
  bool read_only = false;
};

class Registry {
 public:
  void add(std::string name, Procedure p) { procs_[std::move(name)] = std::move(p); }
  const Procedure* find(std::string_view name) const {
    auto it = procs_.find(name);
    return it == procs_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Procedure, std::less<>> procs_;
};

// Argument helpers: a missing or mistyped argument is a 400 business error.
std::string text_arg(const json& args, const char* name, bool required = true);
std::optional<std::string> optional_text(const json& args, const char* name, size_t max_len);

// The rows of `rs` (read from `table`) as JSON objects typed by the schema.
json rows_json(const Call& call, const std::string& table, const db::ResultSet& rs);

// Module keys of a staff member: checks the list argument `name` (400 for anything but
// module keys) and records a new member's modules.
std::vector<std::string> checked_modules(const json& args, const char* name);
void assign_initial_modules(Call& call, const std::string& business, const std::string& staff,
                            const std::vector<std::string>& keys);

// Every procedure of this server, added area by area.
void register_all(Registry& r);
void register_bug_reports(Registry& r);
void register_business_setup(Registry& r);
void register_accounts(Registry& r);
void register_staff_modules(Registry& r);

}  // namespace kelvora::procedures
