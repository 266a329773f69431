// Table interface handler: read (with embedded resources, counts and single-object answers),
// insert and upsert, update, delete and procedure calls. SQL comes only from sql_builder.
#include "rest/table_api.hpp"

#include <climits>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

#include "access/policies.hpp"
#include "realtime/signals.hpp"
#include "rest/query_grammar.hpp"
#include "rest/sql_builder.hpp"

namespace kelvora::rest {
namespace {

using http::ApiError;
using http::ApiRequest;
using http::ApiResponse;
using http::rest_error;
using nlohmann::json;

// How an embedding links two tables: to_one when the parent holds the foreign key, so each parent
// gets at most one target row; false when the target refers back to the parent, so each parent
// gets a list.
struct Relation {
  const db::Table* target = nullptr;
  bool to_one = true;
  std::string local_col;   // column of the parent
  std::string remote_col;  // column of the target
};

struct Plan;
// One embedded resource: the JSON key it is written under, the link, whether parents without a
// match are dropped (inner), and the plan for the embedded table.
struct EmbedPlan {
  std::string key;
  Relation rel;
  bool inner = false;
  std::unique_ptr<Plan> child;
};

// What fetch selects from one table: columns lists the fetched columns by position, outputs maps
// each JSON key to one of those columns, and embeds holds nested plans.
struct Plan {
  const db::Table* table = nullptr;
  const access::Policy* policy = nullptr;
  std::vector<std::string> columns;                          // fetched
  std::vector<std::pair<std::string, std::string>> outputs;  // key → column
  std::vector<EmbedPlan> embeds;

  // Returns a column's position in the SELECT list, appending it when new; join columns are added
  // this way with no output key, so they are fetched but never shown. A new name added after the
  // query has run would point past the fetched rows, which is why fetch registers join columns
  // first.
  size_t column_index(const std::string& name) {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == name) return i;
    columns.push_back(name);
    return columns.size() - 1;
  }
};

ApiError no_table(std::string_view name) {
  return rest_error(
      404, "PGRST205",
      "Could not find the table 'public." + std::string(name) + "' in the schema cache");
}

ApiError no_relation(const std::string& from, const std::string& to) {
  return rest_error(
      400, "PGRST200",
      "Could not find a relationship between '" + from + "' and '" + to + "' in the schema cache");
}

// A name that is a foreign-key column of t links straight to the table it references; otherwise
// the name must be a served table, and every foreign key between the two tables in either
// direction, narrowed by the hint, is a candidate.
Relation resolve_relation(const db::Schema& schema, const db::Table& t, const SelectItem& it) {
  auto servable = [&](const std::string& name) -> const db::Table* {
    auto found = schema.find(name);
    // A table without an access policy counts as absent, so an embedding cannot reach a table the
    // interface does not serve.
    if (found == schema.end() || !access::find_policy(name)) return nullptr;
    return &found->second;
  };
  for (const auto& fk : t.foreign_keys)
    if (fk.column == it.name) {
      if (auto* target = servable(fk.ref_table)) return {target, true, fk.column, fk.ref_column};
      throw no_relation(t.name, it.name);
    }
  const db::Table* target = servable(it.name);
  if (!target) throw no_relation(t.name, it.name);
  std::vector<Relation> found;
  // Keys held by t give to-one links; keys in the target that point back at t give to-many links
  // with local and remote columns swapped.
  for (const auto& fk : t.foreign_keys)
    if (fk.ref_table == target->name && (it.hint.empty() || it.hint == fk.column))
      found.push_back({target, true, fk.column, fk.ref_column});
  for (const auto& fk : target->foreign_keys)
    if (fk.ref_table == t.name && (it.hint.empty() || it.hint == fk.column))
      found.push_back({target, false, fk.ref_column, fk.column});
  if (found.empty()) throw no_relation(t.name, it.name);
  // More than one candidate is answered with status 300 and a hint to name the foreign-key column
  // with '!'.
  if (found.size() > 1)
    throw rest_error(300, "PGRST201",
                     "Could not embed because more than one relationship was found for '" + t.name +
                         "' and '" + it.name + "'",
                     nullptr,
                     "Name the foreign key column with '!' to choose one, e.g. " + it.name + "!" +
                         found[0].remote_col + "(...)");
  return found[0];
}

// Builds the plan recursively: a star (or an empty select) outputs every column under its own
// name, plain items add aliased outputs, and each embedding gets a child plan for its target
// table.
Plan make_plan(const db::Schema& schema, const db::Table& t, const std::vector<SelectItem>& items) {
  Plan p;
  p.table = &t;
  p.policy = access::find_policy(t.name);
  bool star = items.empty();
  for (const auto& it : items) star = star || it.star;
  if (star)
    for (const auto& c : t.columns) {
      p.column_index(c.name);
      p.outputs.emplace_back(c.name, c.name);
    }
  for (const auto& it : items) {
    if (it.star) continue;
    if (!it.embed) {
      const auto& c = require_column(t, it.name);
      p.column_index(c.name);
      p.outputs.emplace_back(it.alias.empty() ? c.name : it.alias, c.name);
      continue;
    }
    EmbedPlan e;
    e.key = it.alias.empty() ? it.name : it.alias;
    e.rel = resolve_relation(schema, t, it);
    e.inner = it.inner;
    e.child = std::make_unique<Plan>(make_plan(schema, *e.rel.target, it.children));
    // Both join columns are registered so that parent and child rows carry the values attach
    // matches on, even when neither column was selected.
    p.column_index(e.rel.local_col);
    e.child->column_index(e.rel.remote_col);
    p.embeds.push_back(std::move(e));
  }
  return p;
}

// Builds a hashable key that keeps storage types apart, so text "1" ("s1") and integer 1 ("i1")
// never match; doubles go through to_string with six decimals, so doubles that differ only beyond
// that share a key.
std::string value_key(const db::Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return "s" + *s;
  if (auto* n = std::get_if<std::int64_t>(&v)) return "i" + std::to_string(*n);
  if (auto* d = std::get_if<double>(&v)) return "d" + std::to_string(*d);
  return "n";
}

// Output rows and the raw database rows behind them, at matching indexes; raw keeps the join and
// key columns that are not output, for embeds and rereads.
struct Fetched {
  std::vector<json> rows;
  std::vector<std::vector<db::Value>> raw;
};

Fetched fetch(db::Connection& c, const access::Caller& caller, Plan& plan, const Sql& where,
              const std::string& order, std::optional<long long> limit, long long offset);

// Fills e.key on every parent row with one query per embedding: it gathers the distinct non-null
// parent join values, fetches the visible target rows whose remote column is among them, groups
// them by that value, then attaches the first match or null for to-one and an array for to-many.
void attach(db::Connection& c, const access::Caller& caller, Plan& plan, EmbedPlan& e,
            Fetched& parent) {
  size_t local = plan.column_index(e.rel.local_col);
  std::vector<db::Value> keys;
  std::unordered_set<std::string> seen;
  for (auto& r : parent.raw)
    if (!std::holds_alternative<std::nullptr_t>(r[local]) &&
        seen.insert(value_key(r[local])).second)
      keys.push_back(r[local]);
  std::unordered_map<std::string, std::vector<json>> groups;
  if (!keys.empty()) {
    Sql where;
    where.text = quote_ident(e.rel.target->name) + "." + quote_ident(e.rel.remote_col) + " IN (";
    for (size_t i = 0; i < keys.size(); ++i) where.text += i ? ", ?" : "?";
    where.text += ") AND ";
    where.params = keys;
    // Embedded rows must also pass the child table's visibility rule, so an embedding never shows
    // rows that a direct read of that table would hide.
    auto vis = access::visible_rows(e.rel.target->name, *e.child->policy, caller);
    where.append({vis.sql, vis.params});
    Fetched child =
        fetch(c, caller, *e.child, where, build_order(*e.rel.target, {}), std::nullopt, 0);
    size_t remote = e.child->column_index(e.rel.remote_col);
    for (size_t i = 0; i < child.rows.size(); ++i)
      groups[value_key(child.raw[i][remote])].push_back(child.rows[i]);
  }
  for (size_t i = 0; i < parent.rows.size(); ++i) {
    auto it = groups.find(value_key(parent.raw[i][local]));
    // A null parent join value never matches, giving null or [] for that row.
    if (std::holds_alternative<std::nullptr_t>(parent.raw[i][local])) it = groups.end();
    if (e.rel.to_one)
      parent.rows[i][e.key] = it == groups.end() ? json(nullptr) : it->second.front();
    else
      parent.rows[i][e.key] = it == groups.end() ? json::array() : json(it->second);
  }
}

// Runs the SELECT for plan under the given WHERE, which the caller builds with any visibility rule
// already in it, then turns rows into JSON, attaches embeddings and drops rows that fail inner
// embeddings.
Fetched fetch(db::Connection& c, const access::Caller& caller, Plan& plan, const Sql& where,
              const std::string& order, std::optional<long long> limit, long long offset) {
  // Columns needed to join embedded rows must be known before the query is written.
  for (auto& e : plan.embeds) plan.column_index(e.rel.local_col);
  Sql sql;
  sql.text = "SELECT ";
  for (size_t i = 0; i < plan.columns.size(); ++i)
    sql.text +=
        (i ? ", " : "") + quote_ident(plan.table->name) + "." + quote_ident(plan.columns[i]);
  sql.text += " FROM " + quote_ident(plan.table->name) + " WHERE ";
  sql.append(where);
  sql.text += order;
  // Paging values are bound parameters; an offset without a limit still writes a LIMIT of
  // LLONG_MAX, since OFFSET is only written after a LIMIT.
  if (limit || offset) {
    sql.text += " LIMIT ? OFFSET ?";
    sql.params.emplace_back(static_cast<std::int64_t>(limit.value_or(LLONG_MAX)));
    sql.params.emplace_back(static_cast<std::int64_t>(offset));
  }
  auto rs = c.query(sql.text, sql.params);
  Fetched f;
  f.raw = std::move(rs.rows);
  for (auto& r : f.raw) {
    json obj = json::object();
    for (auto& [key, col] : plan.outputs)
      obj[key] = value_to_json(*plan.table->column(col), r[plan.column_index(col)]);
    f.rows.push_back(std::move(obj));
  }
  for (auto& e : plan.embeds) attach(c, caller, plan, e, f);
  // Inner embeddings drop parent rows whose embed came back null or as an empty array; this runs
  // on the fetched rows, after LIMIT and OFFSET were applied in SQL.
  for (auto& e : plan.embeds) {
    if (!e.inner) continue;
    Fetched kept;
    for (size_t i = 0; i < f.rows.size(); ++i) {
      const json& v = f.rows[i][e.key];
      if (v.is_null() || (v.is_array() && v.empty())) continue;
      // rows and raw are moved together so their indexes stay aligned for later embeddings.
      kept.rows.push_back(std::move(f.rows[i]));
      kept.raw.push_back(std::move(f.raw[i]));
    }
    f = std::move(kept);
  }
  return f;
}

struct Prefer {
  bool representation = false;
  bool count_exact = false;
  std::string resolution;  // "", "merge-duplicates", "ignore-duplicates"
};

// Splits the Prefer header on commas and trims spaces; unknown tokens are ignored, and
// count=exact, planned and estimated all turn on an exact count.
Prefer parse_prefer(const ApiRequest& req) {
  Prefer p;
  std::string all = req.header("prefer");
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(',', start);
    std::string tok = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    tok.erase(0, tok.find_first_not_of(' '));
    tok.erase(tok.find_last_not_of(' ') + 1);
    if (tok == "return=representation")
      p.representation = true;
    else if (tok == "count=exact" || tok == "count=planned" || tok == "count=estimated")
      p.count_exact = true;
    else if (tok == "resolution=merge-duplicates" || tok == "resolution=ignore-duplicates")
      p.resolution = tok.substr(11);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return p;
}

bool wants_object(const ApiRequest& req) {
  return req.header("accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

// With the object media type exactly one row must come back, else 406 with the row count;
// otherwise the rows go out as an array. HEAD keeps the status and headers but clears the body.
ApiResponse rows_response(int status, const ApiRequest& req, std::vector<json>& rows, bool head) {
  if (wants_object(req)) {
    if (rows.size() != 1)
      throw rest_error(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                       "The result contains " + std::to_string(rows.size()) + " rows");
    ApiResponse r = ApiResponse::json_body(status, rows[0]);
    r.headers[0].second = "application/vnd.pgrst.object+json; charset=utf-8";
    if (head) r.body.clear();
    return r;
  }
  ApiResponse r = ApiResponse::json_body(status, json(rows));
  if (rows.empty()) r.body = "[]";
  if (head) r.body.clear();
  return r;
}

json parse_body(const ApiRequest& req) {
  // An empty body is read as {}, so a POST without a body inserts one row of column defaults.
  auto body = http::parse_request_json(req.body.empty() ? std::string("{}") : req.body);
  if (body.is_discarded()) throw rest_error(400, "PGRST102", "Empty or invalid json");
  return body;
}

// Every key of the written object must be a column of t; later code dereferences t.column(k)
// without a check, relying on this.
void require_write_columns(const db::Table& t, const json& row) {
  for (auto& [k, v] : row.items())
    if (!t.column(k))
      throw rest_error(
          400, "PGRST204",
          "Could not find the '" + k + "' column of '" + t.name + "' in the schema cache");
}

// A "from-to" Range header sets offset and limit only when the query gave no limit: "10-19" gives
// offset 10 and limit 10, while "10-" gives offset 10 and no limit.
void apply_range_header(const ApiRequest& req, Query& q) {
  std::string range = req.header("range");
  if (range.empty() || q.limit) return;
  auto dash = range.find('-');
  try {
    long long from = std::stoll(range.substr(0, dash));
    q.offset = from;
    if (dash != std::string::npos && dash + 1 < range.size()) {
      long long to = std::stoll(range.substr(dash + 1));
      if (to < from) throw rest_error(416, "PGRST103", "Requested range not satisfiable");
      q.limit = to - from + 1;
    }
  } catch (const std::logic_error&) {
    throw rest_error(400, "PGRST103", "The Range header \"" + range + "\" is not a row range");
  }
}

// Reads back written rows, in the order the write returned their keys.
std::vector<json> reread(db::Connection& c, const access::Caller& caller, Plan& plan,
                         const std::vector<db::Value>& keys) {
  // Fetches through the read plan, so the response has the same columns and embeddings as a read;
  // a key with no matching row is left out of the result.
  if (keys.empty()) return {};
  const auto& t = *plan.table;
  Sql where;
  where.text = quote_ident(t.name) + "." + quote_ident(t.primary_key) + " IN (";
  for (size_t i = 0; i < keys.size(); ++i) where.text += i ? ", ?" : "?";
  where.text += ")";
  where.params = keys;
  size_t pk = plan.column_index(t.primary_key);
  Fetched f = fetch(c, caller, plan, where, "", std::nullopt, 0);
  std::unordered_map<std::string, size_t> at;
  // Each key is mapped to its fetched row so the output follows the write's order, not the
  // SELECT's.
  for (size_t i = 0; i < f.raw.size(); ++i) at[value_key(f.raw[i][pk])] = i;
  std::vector<json> out;
  for (auto& k : keys)
    if (auto it = at.find(value_key(k)); it != at.end()) out.push_back(f.rows[it->second]);
  return out;
}

// A row's store must be a store of the row's business: a write naming a store of another
// business is refused. `body` is the inserted row or the update's values; for updates, `scope`
// selects the rows being changed (their business decides unless the update moves them).
void check_store_business(db::Connection& c, const db::Table& t, const access::Policy& p,
                          const access::Caller& caller, const json& body, const Sql* scope) {
  // Applies only to non-service callers on business-scoped tables keyed by business_id that have a
  // store_id column, and only when the body sets store_id to a string.
  if (caller.role == access::Role::service || p.scope != access::Scope::business ||
      p.key_column != "business_id" || !t.column("store_id"))
    return;
  auto store = body.find("store_id");
  if (store == body.end() || !store->is_string()) return;
  auto business = body.find("business_id");
  bool refused = false;
  // For an insert, or an update that also sets business_id, the store must belong to that
  // business; a missing or non-string business_id is refused.
  if (business != body.end() || !scope) {
    refused = business == body.end() || !business->is_string() ||
              c.query("SELECT 1 FROM stores WHERE id = ? AND business_id = ?",
                      {store->get<std::string>(), business->get<std::string>()})
                  .rows.empty();
  } else {
    // For an update that leaves business_id alone, any in-scope row whose business differs from
    // the store's refuses the whole update; IS NOT treats a store that does not exist (NULL) as
    // different too.
    Sql other;
    other.text = "SELECT 1 FROM " + quote_ident(t.name) + " WHERE " + quote_ident(t.name) +
                 ".\"business_id\" IS NOT (SELECT business_id FROM stores WHERE id = ?) AND ";
    other.params.push_back(store->get<std::string>());
    other.append(*scope);
    other.text += " LIMIT 1";
    refused = !c.query(other.text, other.params).rows.empty();
  }
  if (refused)
    throw rest_error(403, "42501",
                     "permission denied: store " + store->get<std::string>() +
                         " is not a store of the row's business");
}

std::string count_range(long long offset, size_t n, std::optional<long long> total) {
  std::string span = n == 0 ? "*"
                            : std::to_string(offset) + "-" +
                                  std::to_string(offset + static_cast<long long>(n) - 1);
  return span + "/" + (total ? std::to_string(*total) : "*");
}

// The caller's visibility rule is ANDed before the request's filters; the optional count uses the
// same WHERE without order or paging, inside the same read callback as the rows.
ApiResponse read_table(const ApiRequest& req, const access::Caller& caller, ServerContext& ctx,
                       const db::Table& t, const access::Policy& policy, Query& q) {
  bool head = req.method == "HEAD";
  Prefer prefer = parse_prefer(req);
  Plan plan = make_plan(ctx.schema, t, q.select);
  Sql where;
  auto vis = access::visible_rows(t.name, policy, caller);
  where.text = "(" + vis.sql + ") AND ";
  where.params = vis.params;
  where.append(build_where(t, q.filters));
  std::string order = build_order(t, q.order);
  std::vector<json> rows;
  std::optional<long long> total;
  ctx.db->read([&](db::Connection& c) {
    if (prefer.count_exact) {
      auto rs = c.query("SELECT COUNT(*) FROM " + quote_ident(t.name) + " WHERE " + where.text,
                        where.params);
      total = std::get<std::int64_t>(rs.rows[0][0]);
    }
    rows = fetch(c, caller, plan, where, order, q.limit, q.offset).rows;
  });
  ApiResponse r = rows_response(200, req, rows, head);
  r.headers.emplace_back("Content-Range", count_range(q.offset, rows.size(), total));
  return r;
}

// Handles POST (insert or upsert), PATCH and DELETE inside one write callback, collecting the
// primary key of every row the statement returned; those keys drive the reread, the count header
// and the change signals.
ApiResponse write_table(const ApiRequest& req, const access::Caller& caller, ServerContext& ctx,
                        const db::Table& t, const access::Policy& policy, Query& q) {
  Prefer prefer = parse_prefer(req);
  if (t.primary_key.empty())
    throw rest_error(405, "PGRST301", "table " + t.name + " cannot be written");
  Plan plan = make_plan(ctx.schema, t, q.select);
  std::vector<db::Value> keys;
  std::vector<json> returned;
  int status = 200;
  std::string pk = quote_ident(t.primary_key);
  // Rows of signal tables also return the columns that route their change signals.
  std::vector<std::string> routing;
  // RETURNING lists the key first and then the routing columns in routing order, so r[0] is the
  // key and r[i + 1] belongs to routing[i].
  std::string returning = pk;
  const auto* signal_columns = realtime::signal_columns(t.name);
  if (signal_columns)
    for (const auto& col : *signal_columns)
      if (t.column(col)) {
        routing.push_back(col);
        returning += ", " + quote_ident(col);
      }
  realtime::SignalBatch signals;
  // Records one change signal from a returned row: routing fields are taken only when stored as
  // text, the id is the key as text or an integer's digits, and changed lists the updated keys for
  // PATCH.
  auto note = [&](const std::vector<db::Value>& r, const std::vector<std::string>* changed) {
    if (!signal_columns) return;
    std::map<std::string, std::string> fields;
    for (size_t i = 0; i < routing.size() && i + 1 < r.size(); ++i)
      if (auto* s = std::get_if<std::string>(&r[i + 1])) fields[routing[i]] = *s;
    std::optional<std::string> id;
    if (auto* s = std::get_if<std::string>(&r[0]))
      id = *s;
    else if (auto* n = std::get_if<std::int64_t>(&r[0]))
      id = std::to_string(*n);
    signals.add(t.name, id, fields, changed);
  };

  if (req.method == "POST") {
    status = 201;
    json body = parse_body(req);
    // A single object is handled as a one-row array.
    if (body.is_object()) body = json::array({body});
    if (!body.is_array()) throw rest_error(400, "PGRST102", "Empty or invalid json");
    access::check_verb(t.name, policy, caller, access::Verb::insert);
    std::vector<std::string> conflict = q.on_conflict;
    // Without on_conflict the primary key is the conflict target, and every target name must be a
    // column of t.
    if (conflict.empty()) conflict.push_back(t.primary_key);
    for (auto& c : conflict) require_column(t, c);
    auto writable = access::writable_rows(t.name, policy, caller);
    ctx.db->write([&](db::Connection& c) {
      // Each row is inserted with its own statement; row is a copy, so the columns filter below
      // leaves body unchanged.
      for (json row : body) {
        if (!row.is_object()) throw rest_error(400, "PGRST102", "Empty or invalid json");
        // The columns parameter keeps only the listed keys of each row and drops the rest without
        // error.
        if (!q.columns.empty()) {
          json kept = json::object();
          for (auto& col : q.columns)
            if (row.contains(col)) kept[col] = row[col];
          row = kept;
        }
        access::check_row(t.name, policy, caller, access::Verb::insert, row, req.peer);
        require_write_columns(t, row);
        check_store_business(c, t, policy, caller, row, nullptr);
        // A conflict may only be resolved into a row the caller could have updated this way.
        const auto& row_writable = policy.manager_columns.empty() || prefer.resolution.empty()
                                       ? writable
                                       : access::writable_rows(t.name, policy, caller, &row);
        Sql sql;
        sql.text = "INSERT INTO " + quote_ident(t.name);
        std::vector<std::string> cols;
        if (row.empty())
          sql.text += " DEFAULT VALUES";
        else {
          std::string names, marks;
          for (auto& [k, v] : row.items()) {
            const auto& col = *t.column(k);
            names += (names.empty() ? "" : ", ") + quote_ident(k);
            marks += marks.empty() ? "?" : ", ?";
            sql.params.push_back(value_from_json(col, v));
            cols.push_back(k);
          }
          sql.text += " (" + names + ") VALUES (" + marks + ")";
        }
        if (!prefer.resolution.empty()) {
          sql.text += " ON CONFLICT (";
          for (size_t i = 0; i < conflict.size(); ++i)
            sql.text += (i ? ", " : "") + quote_ident(conflict[i]);
          sql.text += ")";
          std::string sets;
          // Conflict columns are never overwritten, and non-service callers cannot overwrite
          // fixed_after_insert columns: a row {id, name, owner} with conflict id and owner fixed
          // sets only name.
          for (auto& col : cols)
            if (std::find(conflict.begin(), conflict.end(), col) == conflict.end() &&
                (caller.role == access::Role::service ||
                 std::find(policy.fixed_after_insert.begin(), policy.fixed_after_insert.end(),
                           col) == policy.fixed_after_insert.end()))
              sets +=
                  (sets.empty() ? "" : ", ") + quote_ident(col) + " = excluded." + quote_ident(col);
          // With ignore-duplicates, or nothing left to set, a conflicting row stays as it was and
          // RETURNING yields no row for it, so its key is not collected.
          if (prefer.resolution == "ignore-duplicates" || sets.empty())
            sql.text += " DO NOTHING";
          else {
            // The existing row must be one the caller may change, or the conflict is left alone.
            sql.text += " DO UPDATE SET " + sets + " WHERE " + row_writable.sql;
            sql.params.insert(sql.params.end(), row_writable.params.begin(),
                              row_writable.params.end());
          }
        }
        sql.text += " RETURNING " + returning;
        for (auto& r : c.query(sql.text, sql.params).rows) {
          keys.push_back(r[0]);
          note(r, nullptr);
        }
      }
      // The reread runs inside the same write callback, so it sees the rows just written.
      if (prefer.representation) returned = reread(c, caller, plan, keys);
    });
  } else if (req.method == "PATCH") {
    json body = parse_body(req);
    if (!body.is_object()) throw rest_error(400, "PGRST102", "Empty or invalid json");
    access::check_verb(t.name, policy, caller, access::Verb::update);
    // The body is checked once as a row, and the same values then apply to every matched row.
    access::check_row(t.name, policy, caller, access::Verb::update, body, req.peer);
    require_write_columns(t, body);
    auto writable = access::writable_rows(t.name, policy, caller, &body);
    Sql sql;
    sql.text = "UPDATE " + quote_ident(t.name) + " SET ";
    std::string sets;
    for (auto& [k, v] : body.items()) {
      sets += (sets.empty() ? "" : ", ") + quote_ident(k) + " = ?";
      sql.params.push_back(value_from_json(*t.column(k), v));
    }
    // Tables with an updated_at column get it set to now() unless the body sets it itself.
    if (t.column("updated_at") && !body.contains("updated_at"))
      sets += std::string(sets.empty() ? "" : ", ") + "\"updated_at\" = now()";
    sql.text += sets + " WHERE (" + writable.sql + ") AND ";
    sql.params.insert(sql.params.end(), writable.params.begin(), writable.params.end());
    sql.append(build_where(t, q.filters));
    sql.text += " RETURNING " + returning;
    // This check comes after updated_at may have been added, so an empty body is refused only on
    // tables without that column.
    if (sets.empty()) throw rest_error(400, "PGRST102", "nothing to update");
    std::vector<std::string> changed;
    for (auto& [k, v] : body.items()) changed.push_back(k);
    // scope repeats the update's WHERE so check_store_business looks at exactly the rows the
    // UPDATE will touch.
    Sql scope{"(" + writable.sql + ") AND ", writable.params};
    scope.append(build_where(t, q.filters));
    ctx.db->write([&](db::Connection& c) {
      check_store_business(c, t, policy, caller, body, &scope);
      for (auto& r : c.query(sql.text, sql.params).rows) {
        keys.push_back(r[0]);
        note(r, &changed);
      }
      if (prefer.representation) returned = reread(c, caller, plan, keys);
    });
  } else {  // DELETE
    access::check_verb(t.name, policy, caller, access::Verb::remove);
    auto writable = access::writable_rows(t.name, policy, caller);
    Sql where{"(" + writable.sql + ") AND ", writable.params};
    where.append(build_where(t, q.filters));
    ctx.db->write([&](db::Connection& c) {
      // Deleting takes two steps: the matching keys and routing columns are selected first,
      // because signals and the reread need them, and the rows are then deleted by those keys.
      for (auto& r :
           c.query("SELECT " + returning + " FROM " + quote_ident(t.name) + " WHERE " + where.text,
                   where.params)
               .rows) {
        keys.push_back(r[0]);
        note(r, nullptr);
      }
      // The reread comes before the DELETE so the deleted rows can still be returned.
      if (prefer.representation) returned = reread(c, caller, plan, keys);
      Sql del{"DELETE FROM " + quote_ident(t.name) + " WHERE " + pk + " IN (", keys};
      for (size_t i = 0; i < keys.size(); ++i) del.text += i ? ", ?" : "?";
      del.text += ")";
      // No keys means nothing matched, and no DELETE is run.
      if (!keys.empty()) c.exec(del.text, del.params);
    });
  }

  // Published only now that the transaction has committed.
  if (ctx.signals && !signals.empty()) ctx.signals->publish(signals);

  ApiResponse r;
  if (prefer.representation)
    r = rows_response(status, req, returned, false);
  else
    r.status = req.method == "POST" ? 201 : 204;
  if (prefer.count_exact)
    r.headers.emplace_back("Content-Range", "*/" + std::to_string(keys.size()));
  return r;
}

// Arguments come from a JSON object body for POST or from query parameters, all as strings, for
// GET and HEAD; read-only procedures run in a read callback and the rest in a write callback.
ApiResponse call_procedure(const ApiRequest& req, const access::Caller& caller, ServerContext& ctx,
                           std::string_view name) {
  const auto* proc = ctx.procedures.find(name);
  if (!proc)
    throw rest_error(
        404, "PGRST202",
        "Could not find the function public." + std::string(name) + " in the schema cache");
  json args = json::object();
  if (req.method == "POST") {
    args = parse_body(req);
    if (!args.is_object())
      throw rest_error(400, "PGRST102", "procedure arguments must be a JSON object");
  } else if (req.method == "GET" || req.method == "HEAD") {
    for (auto& [k, v] : req.query) args[k] = v;
  } else {
    throw rest_error(405, "PGRST117", "Unsupported HTTP method: " + req.method);
  }
  json result;
  realtime::SignalBatch signals;
  auto run = [&](db::Connection& c) {
    procedures::Call call{c, caller, args, req.peer, &signals, &ctx.schema, ctx.data_dir};
    result = proc->run(call);
  };
  try {
    if (proc->read_only)
      ctx.db->read(run);
    else
      ctx.db->write(run);
  } catch (const procedures::ProcedureError& e) {
    // A procedure error becomes an API error with the procedure's own status and code.
    throw rest_error(e.status, e.code, e.what());
  }
  // A failed procedure rolled back and published nothing; a read-only one may not signal.
  if (ctx.signals && !signals.empty() && !proc->read_only) ctx.signals->publish(signals);
  // Array results go through the same row response as table reads, so the object Accept header
  // works here too.
  if (result.is_array()) {
    std::vector<json> rows(result.begin(), result.end());
    return rows_response(200, req, rows, req.method == "HEAD");
  }
  ApiResponse r = ApiResponse::json_body(200, result);
  if (req.method == "HEAD") r.body.clear();
  return r;
}

// Constraint violations map to 409 or 400, busy to 503 with a retry hint, and anything else is
// logged and answered with a generic 500 that leaves out the database message.
ApiError from_db_error(const db::DbError& e) {
  using K = db::DbError::Kind;
  switch (e.kind) {
    case K::unique_violation:
      return rest_error(409, "23505", "duplicate key value violates unique constraint", e.what());
    case K::foreign_key_violation:
      return rest_error(409, "23503", "the row refers to a row that does not exist", e.what());
    case K::check_violation:
      return rest_error(400, "23514", "new row violates a check constraint", e.what());
    case K::not_null_violation:
      return rest_error(400, "23502", "a required column is missing", e.what());
    case K::busy:
      return rest_error(503, "PGRST000", "the database is busy; try again");
    default:
      std::cerr << "[rest] database error: " << e.what() << "\n";
      return rest_error(500, "XX000", "database error");
  }
}

}  // namespace

ApiResponse handle_rest(const ApiRequest& req, const access::Caller& caller, ServerContext& ctx) {
  // The remainder after "/rest/v1/" is either "rpc/<name>" or a table name; a path shorter than
  // that prefix would make substr throw out_of_range.
  std::string_view rest = std::string_view(req.path).substr(std::string_view("/rest/v1/").size());
  try {
    if (rest.rfind("rpc/", 0) == 0) return call_procedure(req, caller, ctx, rest.substr(4));
    const auto* policy = access::find_policy(rest);
    auto it = ctx.schema.find(rest);
    // A table needs both an access policy and a schema entry, otherwise it is reported as not
    // found.
    if (!policy || it == ctx.schema.end()) throw no_table(rest);
    Query q;
    try {
      q = parse_query(req.query);
    } catch (const GrammarError& e) {
      throw rest_error(400, "PGRST100", std::string("failed to parse the query: ") + e.what());
    }
    if (req.method == "GET" || req.method == "HEAD") {
      // The Range header is read only for GET and HEAD.
      apply_range_header(req, q);
      return read_table(req, caller, ctx, it->second, *policy, q);
    }
    if (req.method == "POST" || req.method == "PATCH" || req.method == "DELETE")
      return write_table(req, caller, ctx, it->second, *policy, q);
    throw rest_error(405, "PGRST117", "Unsupported HTTP method: " + req.method);
  } catch (const db::DbError& e) {
    throw from_db_error(e);
  }
}

}  // namespace kelvora::rest
