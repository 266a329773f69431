// The per-table access rules, declared in one registry. A table that is not listed here is
// server-only: the table interface answers as if it did not exist.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "access/caller.hpp"
#include "db/database.hpp"
#include "http/api.hpp"

namespace kelvora::access {

enum class Scope {
  business,     // rows carry the business key; members see and write their businesses' rows
  user,         // rows belong to one user; members of the row's business may read them
  public_read,  // anyone reads; only the service writes
  report_sink,  // anyone inserts; only platform operators read
};

struct Policy {
  Scope scope = Scope::public_read;
  std::string key_column = {};  // business key (business), owner key (user)
  bool clients_update = true;
  bool clients_delete = true;
  // Columns the server sets on insert, whatever the client sent.
  std::vector<std::string> server_filled = {};
  // Set on insert, never changed by clients afterwards (dropped from updates and upserts).
  std::vector<std::string> fixed_after_insert = {};
  // Only owners of the business write rows (staff management). A member may still update
  // its own row (user_id = caller) when every changed column is in `self_editable`.
  bool owner_writes = false;
  std::vector<std::string> self_editable = {};
  // Changes (other than a member's own self-editable columns) need a fresh second factor.
  bool sensitive = false;
  // The module an accountant must be granted to read the table; empty: not module data.
  std::string module = {};
  // Columns only owners and managers of the row's business write (hardware settings). An
  // insert may leave them null or an empty object.
  std::vector<std::string> manager_columns = {};
  // Columns that, when a client gives them, must name the caller (null is accepted).
  std::vector<std::string> caller_or_null = {};
};

// Whether `row` writes one of the policy's manager columns (for inserts: with a value other
// than null or an empty object).
bool touches_manager_columns(const Policy& p, const http::json& row, bool insert);

const Policy* find_policy(std::string_view table);

struct Clause {
  std::string sql;
  std::vector<db::Value> params;
};

// Rows of `table` the caller may read (also bounds updates and deletes).
Clause visible_rows(std::string_view table, const Policy& p, const Caller& caller);

// Rows the caller may change or delete: the visible rows, narrowed to the caller's own
// rows for user-scoped tables.
// `changes` is the update's body (nullptr for inserts' conflicts and deletes).
Clause writable_rows(std::string_view table, const Policy& p, const Caller& caller,
                     const http::json* changes = nullptr);

enum class Verb { insert, update, remove };

// Refuses a verb outright (401 for anon, 403 otherwise) when the caller may never use it.
void check_verb(std::string_view table, const Policy& p, const Caller& caller, Verb verb);

// Checks and completes one row to be inserted (or the values of an update).
void check_row(std::string_view table, const Policy& p, const Caller& caller, Verb verb,
               http::json& row, const std::string& peer);

}  // namespace kelvora::access
