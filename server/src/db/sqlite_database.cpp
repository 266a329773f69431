// SQLite driver: WAL journal, one writer connection behind a mutex, a pool of readers,
// busy waiting inside the engine so "database is locked" never reaches a caller.
#include <sodium.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>

#include "db/database.hpp"

namespace kelvora::db {
namespace {

// Finalizes the statement whenever its owner leaves scope, including when query throws partway
// through stepping.
struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Constraint codes are matched exactly. A plain SQLITE_CONSTRAINT without extended detail
// therefore falls through to other.
DbError::Kind kind_of(int ext) {
  switch (ext) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return DbError::Kind::unique_violation;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return DbError::Kind::foreign_key_violation;
    case SQLITE_CONSTRAINT_CHECK:
      return DbError::Kind::check_violation;
    case SQLITE_CONSTRAINT_NOTNULL:
      return DbError::Kind::not_null_violation;
    default:
      break;
  }
  // The low byte of an extended code is its primary code, so every SQLITE_BUSY_* and
  // SQLITE_LOCKED_* variant counts as busy.
  if ((ext & 0xff) == SQLITE_BUSY || (ext & 0xff) == SQLITE_LOCKED) return DbError::Kind::busy;
  return DbError::Kind::other;
}

// gen_random_uuid() and now() exist in PostgreSQL; giving SQLite the same names keeps
// migrations and procedures in one dialect.
void fn_uuid(sqlite3_context* ctx, int, sqlite3_value**) {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  // Sets the version nibble to 4 and the variant bits to binary 10, the layout of a random UUID.
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  char out[37];
  static const char* hex = "0123456789abcdef";
  int j = 0;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups. 32 hex digits plus 4 hyphens
    // make 36 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out[j++] = '-';
    out[j++] = hex[b[i] >> 4];
    out[j++] = hex[b[i] & 15];
  }
  out[j] = 0;
  // SQLITE_TRANSIENT makes SQLite copy the stack buffer before the function returns.
  sqlite3_result_text(ctx, out, 36, SQLITE_TRANSIENT);
}

void fn_now(sqlite3_context* ctx, int, sqlite3_value**) {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  // Whole seconds go to gmtime_r and the remainder becomes milliseconds. For example, ms
  // 1700000000123 ends in ".123Z".
  std::time_t secs = ms / 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  // Fixed-width UTC text with milliseconds, so comparing two such strings as text also compares
  // them in time.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    // With NOMUTEX, SQLite does not serialize use of this handle, so each connection must be used
    // by one thread at a time. The writer mutex and the reader pool arrange this.
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // The open can fail yet still return a handle, which is closed here. sqlite3_close accepts a
      // null handle.
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DbError(DbError::Kind::other, "cannot open database: " + msg);
    }
    // kind_of needs extended codes to tell the constraint kinds apart.
    sqlite3_extended_result_codes(db_, 1);
    // Lock waits of up to 15 seconds are retried inside SQLite before SQLITE_BUSY is returned.
    sqlite3_busy_timeout(db_, 15000);
    // SQL functions belong to one handle, so each connection registers its own copies.
    sqlite3_create_function(db_, "gen_random_uuid", 0, SQLITE_UTF8, nullptr, fn_uuid, nullptr,
                            nullptr);
    sqlite3_create_function(db_, "now", 0, SQLITE_UTF8, nullptr, fn_now, nullptr, nullptr);
    // WAL mode is kept by the database file itself. The other three settings apply only to this
    // connection, so each connection must set them.
    exec_script(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
        "PRAGMA case_sensitive_like=ON;");
  }
  ~SqliteConnection() override { sqlite3_close_v2(db_); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Copied because sqlite3_exec needs a NUL-terminated string, which a string_view need not be.
  void exec_script(std::string_view sql) override {
    std::string s(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string msg = err ? err : "error";
      sqlite3_free(err);
      throw DbError(kind_of(sqlite3_extended_errcode(db_)), msg);
    }
  }

  // Only the first statement in sql is compiled; any text after it is ignored, since no tail
  // pointer is taken.
  ResultSet query(std::string_view sql, const std::vector<Value>& params = {}) override {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK)
      throw DbError(kind_of(sqlite3_extended_errcode(db_)), sqlite3_errmsg(db_));
    Stmt st(raw);
    for (size_t i = 0; i < params.size(); ++i) {
      // Parameters bind by position from 1, matching the ? placeholders in order.
      int idx = static_cast<int>(i + 1);
      const Value& v = params[i];
      if (std::holds_alternative<std::nullptr_t>(v))
        sqlite3_bind_null(raw, idx);
      else if (auto* n = std::get_if<std::int64_t>(&v))
        sqlite3_bind_int64(raw, idx, *n);
      else if (auto* d = std::get_if<double>(&v))
        sqlite3_bind_double(raw, idx, *d);
      else {
        const auto& s = std::get<std::string>(v);
        sqlite3_bind_text(raw, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
    }
    ResultSet rs;
    // Column names are read before stepping, so a query that returns no rows still reports its
    // columns.
    int ncol = sqlite3_column_count(raw);
    for (int c = 0; c < ncol; ++c) rs.columns.emplace_back(sqlite3_column_name(raw, c));
    for (;;) {
      int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW)
        throw DbError(kind_of(sqlite3_extended_errcode(db_)), sqlite3_errmsg(db_));
      std::vector<Value> row;
      row.reserve(ncol);
      for (int c = 0; c < ncol; ++c) {
        // SQLite types belong to each value, not to the column, so one column can yield an integer
        // in one row and text in another. BLOBs fall to the default case and are read as text
        // bytes.
        switch (sqlite3_column_type(raw, c)) {
          case SQLITE_NULL:
            row.emplace_back(nullptr);
            break;
          case SQLITE_INTEGER:
            row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(raw, c)));
            break;
          case SQLITE_FLOAT:
            row.emplace_back(sqlite3_column_double(raw, c));
            break;
          default: {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
            // The length comes from sqlite3_column_bytes, so embedded NUL bytes are kept.
            row.emplace_back(
                std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(raw, c))));
          }
        }
      }
      rs.rows.push_back(std::move(row));
    }
    return rs;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Maps a declared type onto ColumnKind, ignoring case. "numeric(10,2)" matches by prefix, while
// any unlisted type, such as varchar(20), is text.
ColumnKind kind_from_decl(std::string t) {
  for (auto& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (t == "boolean" || t == "bool") return ColumnKind::boolean;
  if (t == "jsonb" || t == "json") return ColumnKind::json;
  if (t == "uuid") return ColumnKind::uuid;
  if (t == "timestamptz" || t == "timestamp" || t == "date") return ColumnKind::timestamp;
  if (t == "integer" || t == "bigint" || t == "int" || t == "smallint") return ColumnKind::integer;
  if (t.rfind("numeric", 0) == 0 || t == "real" || t == "double precision")
    return ColumnKind::number;
  return ColumnKind::text;
}

class SqliteDatabase final : public Database {
 public:
  // Every connection is opened up front, the writer first.
  SqliteDatabase(const std::string& path, int readers) : path_(path) {
    writer_ = std::make_unique<SqliteConnection>(path);
    for (int i = 0; i < readers; ++i) idle_.push_back(std::make_unique<SqliteConnection>(path));
  }

  void read(const std::function<void(Connection&)>& fn) override {
    std::unique_ptr<SqliteConnection> c;
    {
      std::unique_lock lk(pool_mu_);
      // Waits until a reader connection is idle, so at most `readers` reads run at once.
      pool_cv_.wait(lk, [&] { return !idle_.empty(); });
      c = std::move(idle_.back());
      idle_.pop_back();
    }
    // This guard puts the connection back in the pool on every exit, including when fn or COMMIT
    // throws.
    struct Return {
      SqliteDatabase* self;
      std::unique_ptr<SqliteConnection>& c;
      ~Return() {
        std::lock_guard lk(self->pool_mu_);
        self->idle_.push_back(std::move(c));
        self->pool_cv_.notify_one();
      }
    } give_back{this, c};
    // A deferred BEGIN gives fn one consistent WAL snapshot across all of its queries.
    c->exec_script("BEGIN");
    try {
      fn(*c);
    } catch (...) {
      c->exec_script("ROLLBACK");
      throw;
    }
    c->exec_script("COMMIT");
  }

  void write(const std::function<void(Connection&)>& fn) override {
    std::lock_guard lk(write_mu_);
    // IMMEDIATE takes the write lock at once. Waiting for another process's lock therefore happens
    // here, under the busy timeout, rather than at fn's first write.
    writer_->exec_script("BEGIN IMMEDIATE");
    try {
      fn(*writer_);
    } catch (...) {
      // A failing rollback is ignored so that fn's original exception is the one that propagates.
      try {
        writer_->exec_script("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
    writer_->exec_script("COMMIT");
  }

  // Runs on the writer outside any BEGIN, so each statement commits on its own unless the script
  // opens a transaction.
  void exec_script(std::string_view sql) override {
    std::lock_guard lk(write_mu_);
    writer_->exec_script(sql);
  }

  Schema load_schema() override {
    Schema schema;
    // Uses the writer under its mutex, so the schema includes every committed write and migration.
    std::lock_guard lk(write_mu_);
    auto tables = writer_->query(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY "
        "name");
    for (auto& r : tables.rows) {
      Table t;
      t.name = std::get<std::string>(r[0]);
      auto cols = writer_->query(
          "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", {t.name});
      for (auto& c : cols.rows) {
        Column col;
        col.name = std::get<std::string>(c[0]);
        col.kind = kind_from_decl(
            std::holds_alternative<std::string>(c[1]) ? std::get<std::string>(c[1]) : "");
        col.not_null = std::get<std::int64_t>(c[2]) != 0;
        col.has_default = !std::holds_alternative<std::nullptr_t>(c[3]);
        // pk is the column's position in the primary key, with 0 meaning not in it. Only the first
        // column of a composite key is marked.
        col.primary_key = std::get<std::int64_t>(c[4]) == 1;
        if (col.primary_key) t.primary_key = col.name;
        t.columns.push_back(col);
      }
      auto fks = writer_->query(
          "SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?)", {t.name});
      for (auto& f : fks.rows) {
        ForeignKey fk{
            std::get<std::string>(f[0]), std::get<std::string>(f[1]),
            std::holds_alternative<std::string>(f[2]) ? std::get<std::string>(f[2]) : "id"};
        t.foreign_keys.push_back(fk);
      }
      schema.emplace(t.name, std::move(t));
    }
    return schema;
  }

 private:
  std::string path_;
  std::mutex write_mu_;
  std::unique_ptr<SqliteConnection> writer_;
  std::mutex pool_mu_;
  std::condition_variable pool_cv_;
  std::vector<std::unique_ptr<SqliteConnection>> idle_;
};

}  // namespace

std::unique_ptr<Database> open_sqlite(const std::string& path, int readers) {
  // fn_uuid uses randombytes_buf, so libsodium is initialised before any connection opens.
  // sodium_init may safely be called more than once.
  if (sodium_init() < 0) throw DbError(DbError::Kind::other, "libsodium failed to initialise");
  return std::make_unique<SqliteDatabase>(path, readers);
}

}  // namespace kelvora::db
