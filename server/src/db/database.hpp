// The database seam: values, result sets, schema description and the Database interface
// that the SQLite driver (and later the PostgreSQL driver) implement. No SQL dialect lives here.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace kelvora::db {

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
};

// Raised by drivers. `kind` is portable so callers never parse engine messages.
struct DbError : std::runtime_error {
  enum class Kind {
    unique_violation,
    foreign_key_violation,
    check_violation,
    not_null_violation,
    busy,
    other
  };
  Kind kind;
  DbError(Kind k, const std::string& msg) : std::runtime_error(msg), kind(k) {}
};

// uuid and timestamp are text on the wire; they are checked on input as PostgreSQL would.
enum class ColumnKind { text, uuid, timestamp, integer, number, boolean, json };

struct Column {
  std::string name;
  ColumnKind kind = ColumnKind::text;
  bool not_null = false;
  bool has_default = false;
  bool primary_key = false;
};

struct ForeignKey {
  std::string column;  // column of this table
  std::string ref_table;
  std::string ref_column;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<ForeignKey> foreign_keys;
  std::string primary_key;  // single-column keys only; empty when none
  const Column* column(std::string_view n) const {
    for (const auto& c : columns)
      if (c.name == n) return &c;
    return nullptr;
  }
};

using Schema = std::map<std::string, Table, std::less<>>;

class Connection {
 public:
  virtual ~Connection() = default;
  virtual ResultSet query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  void exec(std::string_view sql, const std::vector<Value>& params = {}) { query(sql, params); }
  // Runs several statements without parameters (migrations only).
  virtual void exec_script(std::string_view sql) = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  // Runs `fn` in a read transaction on a pooled reader (a consistent snapshot).
  virtual void read(const std::function<void(Connection&)>& fn) = 0;
  // Runs `fn` in the one write transaction; commits when it returns, rolls back when it throws.
  virtual void write(const std::function<void(Connection&)>& fn) = 0;
  // Runs a script of several statements outside any request (migrations).
  virtual void exec_script(std::string_view sql) = 0;
  virtual Schema load_schema() = 0;
};

std::unique_ptr<Database> open_sqlite(const std::string& path, int readers = 4);

}  // namespace kelvora::db
