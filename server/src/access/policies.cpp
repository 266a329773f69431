// Access rule registry and its checks: row visibility as a SQL clause with bound values,
// and the write checks that refuse rows of businesses the caller does not belong to.
#include "access/policies.hpp"

#include <algorithm>
#include <map>

namespace kelvora::access {
namespace {

// One static table built on first use and keyed by table name. std::less<> lets find take a
// string_view without building a string. Fields not named in an entry keep the defaults declared
// in Policy. Tables not listed here have no policy.
const std::map<std::string, Policy, std::less<>>& registry() {
  static const std::map<std::string, Policy, std::less<>> r = {
      {"businesses",
       {.scope = Scope::business,
        .key_column = "id",
        .clients_delete = false,
        .fixed_after_insert = {"created_by"},
        .manager_columns = {"settings"}}},
      {"user_profiles",
       {.scope = Scope::user,
        .key_column = "id",
        .clients_delete = false,
        .fixed_after_insert = {"role"}}},
      {"stores", {.scope = Scope::business, .key_column = "business_id"}},
      // Members change their own profile fields through update_my_staff_profile; directly
      // they only record the first password change and their logout.
      {"staff_accounts",
       {.scope = Scope::business,
        .key_column = "business_id",
        .owner_writes = true,
        .self_editable = {"password_changed", "last_logout"},
        .sensitive = true}},
      {"ca_client_mappings",
       {.scope = Scope::business,
        .key_column = "business_id",
        .owner_writes = true,
        .sensitive = true}},
      {"security_policies",
       {.scope = Scope::business,
        .key_column = "business_id",
        .clients_delete = false,
        .owner_writes = true,
        .sensitive = true}},
      {"attendance_logs",
       {.scope = Scope::business,
        .key_column = "business_id",
        .clients_delete = false,
        .owner_writes = true,
        .self_editable = {"check_out", "updated_at"}}},
      {"pos_terminals",
       {.scope = Scope::business,
        .key_column = "business_id",
        .module = "pos",
        .manager_columns = {"device_config"}}},
      // The device print log: members add rows (their own or anonymous), nobody edits them.
      {"print_job_history",
       {.scope = Scope::business,
        .key_column = "business_id",
        .clients_update = false,
        .clients_delete = false,
        .server_filled = {"created_at"},
        .module = "pos",
        .caller_or_null = {"created_by"}}},
      {"app_invoice_templates", {.scope = Scope::public_read}},
      {"feature_flags", {.scope = Scope::public_read}},
      {"business_categories", {.scope = Scope::public_read}},
      {"bug_reports",
       {.scope = Scope::report_sink,
        .server_filled = {"user_id", "occurrence_count", "status", "first_seen_at",
                          "last_seen_at"}}},
      {"audit_logs",
       {.scope = Scope::business,
        .key_column = "business_id",
        .clients_update = false,
        .clients_delete = false,
        .server_filled = {"user_id", "created_at", "ip_address"}}},
  };
  return r;
}

// Appends one placeholder per id and pushes the ids onto params in the same order, after any
// already there. For example, {a, b} gives "(?, ?)". An empty list gives "(NULL)", and since IN
// (NULL) is never true, no row matches.
std::string in_list(const std::vector<std::string>& ids, std::vector<db::Value>& params) {
  if (ids.empty()) return "(NULL)";
  std::string s = "(";
  for (size_t i = 0; i < ids.size(); ++i) {
    s += i ? ", ?" : "?";
    params.emplace_back(ids[i]);
  }
  return s + ")";
}

// An anonymous caller is told to authenticate (401). A signed-in caller is forbidden (403). Both
// use code 42501.
http::ApiError refused(const Caller& caller, std::string message) {
  return http::rest_error(caller.role == Role::anon ? 401 : 403, "42501", std::move(message));
}

// Uses the 900-second window through factor_fresh and throws 403 when the factor is older or
// missing.
void require_fresh_factor(const Caller& caller) {
  if (!caller.factor_fresh(kFreshFactorSeconds))
    throw http::rest_error(403, "42501", "This change needs a fresh code from your authenticator.");
}

}  // namespace

// On update, any named manager column present counts, even null. On insert, only a value that is
// neither null nor an empty object counts. For example, inserting device_config {} passes, while
// updating device_config to null does not.
bool touches_manager_columns(const Policy& p, const http::json& row, bool insert) {
  for (const auto& col : p.manager_columns) {
    auto it = row.find(col);
    if (it == row.end()) continue;
    if (!insert || !(it->is_null() || (it->is_object() && it->empty()))) return true;
  }
  return false;
}

// The returned pointer points into the static registry and stays valid for the whole program. An
// unlisted table gives nullptr.
const Policy* find_policy(std::string_view table) {
  auto it = registry().find(table);
  return it == registry().end() ? nullptr : &it->second;
}

// Returns a WHERE fragment whose placeholders match params in order. Example: stores with
// businesses {b1} gives "stores"."business_id" IN (?) with params [b1]. A business-scoped table
// with a module drops any business whose accountant mapping does not grant that module.
Clause visible_rows(std::string_view table, const Policy& p, const Caller& caller) {
  Clause c;
  if (caller.role == Role::service) return {"1 = 1", {}};
  std::string t = "\"" + std::string(table) + "\".";
  switch (p.scope) {
    case Scope::public_read:
      return {"1 = 1", {}};
    case Scope::report_sink:
      return {caller.platform_operator ? "1 = 1" : "1 = 0", {}};
    case Scope::business: {
      std::vector<std::string> ids;
      for (const auto& b : caller.businesses)
        if (p.module.empty() || caller.module_allowed(b, p.module)) ids.push_back(b);
      c.sql = t + "\"" + p.key_column + "\" IN " + in_list(ids, c.params);
      return c;
    }
    case Scope::user:
      // Outside anon, the caller sees its own rows by key column plus rows whose business_id is
      // one of its businesses. This assumes the table has a business_id column.
      if (caller.role == Role::anon) return {"1 = 0", {}};
      c.sql = "(" + t + "\"" + p.key_column + "\" = ?";
      c.params.emplace_back(caller.user_id);
      c.sql += " OR " + t + "\"business_id\" IN " + in_list(caller.businesses, c.params) + ")";
      return c;
  }
  // Reached only for a scope value the switch does not handle, and it matches nothing.
  return {"1 = 0", {}};
}

// Narrows writes further than reads. User-scoped tables allow only the caller's own key. Other
// business tables drop read-only businesses, and require management for the businesses table or
// for changes touching manager columns. owner_writes tables allow owned businesses, plus the
// caller's own user_id rows when every changed column is self_editable.
Clause writable_rows(std::string_view table, const Policy& p, const Caller& caller,
                     const http::json* changes) {
  if (caller.role == Role::service) return visible_rows(table, p, caller);
  std::string t = "\"" + std::string(table) + "\".";
  if (p.scope == Scope::user) return {t + "\"" + p.key_column + "\" = ?", {caller.user_id}};
  Clause c;
  if (!p.owner_writes) {
    if (p.scope != Scope::business) return visible_rows(table, p, caller);
    // An accountant's client businesses are read only; hardware settings, and the business
    // record itself, are the owners' and managers'.
    bool managers_only =
        table == "businesses" || (changes && touches_manager_columns(p, *changes, false));
    std::vector<std::string> ids;
    for (const auto& b : caller.businesses)
      if (!caller.read_only(b) && (!managers_only || caller.manages(b))) ids.push_back(b);
    c.sql = t + "\"" + p.key_column + "\" IN " + in_list(ids, c.params);
    return c;
  }
  c.sql = "(" + t + "\"" + p.key_column + "\" IN " + in_list(caller.owned_businesses, c.params);
  // A null or empty change set never gets the self branch. Example: staff_accounts with
  // {"last_logout": …} adds OR user_id = ?, but adding "name" to the changes removes it.
  bool self_only = changes && !changes->empty();
  if (changes)
    for (auto& [k, v] : changes->items())
      self_only = self_only && std::find(p.self_editable.begin(), p.self_editable.end(), k) !=
                                   p.self_editable.end();
  if (self_only && caller.role == Role::authenticated) {
    c.sql += " OR " + t + "\"user_id\" = ?";
    c.params.emplace_back(caller.user_id);
  }
  c.sql += ")";
  return c;
}

// Verb-level refusals run before any row is examined. Public tables refuse even inserts. Report
// sinks take only inserts, and those from anyone, since the sign-in check skips them. Deleting
// from a sensitive table needs a fresh factor.
void check_verb(std::string_view table, const Policy& p, const Caller& caller, Verb verb) {
  if (caller.role == Role::service) return;
  std::string name(table);
  if (p.scope == Scope::public_read)
    throw refused(caller, "permission denied: \"" + name + "\" is read-only");
  if (p.scope == Scope::report_sink && verb != Verb::insert)
    throw refused(caller, "permission denied: rows of \"" + name + "\" can only be added");
  if (verb == Verb::update && !p.clients_update)
    throw refused(caller, "permission denied: rows of \"" + name + "\" cannot be changed");
  if (verb == Verb::remove && !p.clients_delete)
    throw refused(caller, "permission denied: rows of \"" + name + "\" cannot be deleted");
  if (p.scope != Scope::report_sink && caller.role == Role::anon)
    throw refused(caller, "permission denied: sign in to write to \"" + name + "\"");
  if (p.sensitive && verb == Verb::remove) require_fresh_factor(caller);
}

// Checks and rewrites the row in place. For non-service callers, server-filled columns are dropped
// on every verb. On insert only, user_id and ip_address are then set from the caller and the peer;
// the other columns are left to their defaults.
void check_row(std::string_view table, const Policy& p, const Caller& caller, Verb verb,
               http::json& row, const std::string& peer) {
  std::string name(table);
  if (caller.role != Role::service) {
    // Server-filled columns never take the client's value: user_id and ip_address come from
    // the request, everything else (created_at, counters) from the column default.
    for (const auto& col : p.server_filled) {
      row.erase(col);
      if (verb != Verb::insert) continue;
      if (col == "user_id")
        row[col] = caller.user_id.empty() ? http::json(nullptr) : http::json(caller.user_id);
      if (col == "ip_address") row[col] = peer;
    }
  }
  if (caller.role == Role::service) return;
  // An absent column gives nullopt. A present non-string value, null included, gives an empty
  // string. Otherwise it gives the text.
  auto text_of = [&](const char* col) -> std::optional<std::string> {
    if (!row.contains(col)) return std::nullopt;
    if (!row[col].is_string()) return std::string();
    return row[col].get<std::string>();
  };
  // A listed column, if present, must be null or the caller's own id.
  for (const auto& col : p.caller_or_null) {
    auto v = text_of(col.c_str());
    if (v && !(row[col].is_null() || *v == caller.user_id))
      throw refused(caller, "permission denied: " + col + " must be empty or your own user id");
  }
  // On insert, a new business is always allowed, since its creator becomes the owner. Other tables
  // need the row's own business to be managed. On update, this only requires some owned or managed
  // business; writable_rows narrows which rows match.
  if (touches_manager_columns(p, row, verb == Verb::insert)) {
    std::string cols;
    for (const auto& c : p.manager_columns) cols += (cols.empty() ? "" : ", ") + c;
    auto b = text_of(p.key_column.c_str());
    bool allowed = verb == Verb::insert
                       ? (name == "businesses" || (b && caller.manages(*b)))
                       : !caller.owned_businesses.empty() || !caller.managed_businesses.empty();
    if (!allowed)
      throw refused(caller, "permission denied: only owners and managers change " + cols +
                                " of \"" + name + "\"");
  }
  switch (p.scope) {
    case Scope::business: {
      if (name == "businesses") {
        // On insert, created_by is forced to the caller. On update, it is removed, and any id in
        // the changes is refused. The member checks below are skipped for the businesses table.
        if (verb == Verb::insert) {
          auto creator = text_of("created_by");
          if (creator && *creator != caller.user_id)
            throw refused(caller, "a business can only be created for the signed-in user");
          row["created_by"] = caller.user_id;
        } else {
          row.erase("created_by");  // ownership does not move through an update
        }
        if (verb != Verb::insert && row.contains("id"))
          throw refused(caller, "the id of a business cannot be changed");
        return;
      }
      // Any insert, and any update touching a column that is not self_editable, needs a fresh
      // second factor.
      if (p.sensitive) {
        bool self_only = verb == Verb::update && !row.empty();
        for (auto& [k, v] : row.items())
          self_only = self_only && std::find(p.self_editable.begin(), p.self_editable.end(), k) !=
                                       p.self_editable.end();
        if (!self_only) require_fresh_factor(caller);
      }
      // In order: the row's business must not be read only for the caller, must be present on
      // insert (rejected like a NOT NULL violation with 400/23502), must be one of the caller's,
      // and on owner_writes tables an insert needs the owner.
      auto b = text_of(p.key_column.c_str());
      if (b && caller.read_only(*b))
        throw refused(caller, "permission denied: business " + *b + " is read only for you");
      if (verb == Verb::insert && !b)
        throw http::rest_error(
            400, "23502",
            "null value in column \"" + p.key_column + "\" of relation \"" + name + "\"");
      if (b && !caller.member_of(*b))
        throw refused(caller, "permission denied: business " + *b + " is not one of yours");
      if (b && p.owner_writes && verb == Verb::insert && !caller.owns(*b))
        throw refused(caller, "permission denied: only the owner of the business can add " + name);
      return;
    }
    case Scope::user: {
      auto owner = text_of(p.key_column.c_str());
      // An insert without the key column gets the caller's id. A key naming another user is
      // refused on any verb.
      if (verb == Verb::insert && !owner)
        row[p.key_column] = caller.user_id;
      else if (owner && *owner != caller.user_id)
        throw refused(caller, "permission denied: this row belongs to another user");
      // A non-empty business_id must be one of the caller's businesses.
      if (auto b = text_of("business_id"); b && !b->empty() && !caller.member_of(*b))
        throw refused(caller, "permission denied: business " + *b + " is not one of yours");
      if (name == "user_profiles") {
        // Roles decide ownership and platform rights, so people cannot grant them to
        // themselves: a new profile is an owner's, and only of a business that user created.
        if (verb == Verb::update && row.contains("role"))
          throw refused(
              caller,
              "permission denied: a role is changed by the business owner's tools, not here");
        // A new profile may carry only the role "owner", and may point only at a business the
        // caller owns. An update may move a profile only to an owned business.
        if (verb == Verb::insert) {
          if (row.contains("role") && row["role"] != "owner")
            throw refused(caller,
                          "permission denied: a new profile can only have the role \"owner\"");
          if (auto b = text_of("business_id"); b && !b->empty() && !caller.owns(*b))
            throw refused(caller, "permission denied: business " + *b + " is not one of yours");
        }
        if (verb == Verb::update && row.contains("business_id")) {
          auto b = text_of("business_id");
          if (b && !b->empty() && !caller.owns(*b))
            throw refused(caller, "permission denied: business " + *b + " is not one of yours");
        }
      }
      return;
    }
    // Report sinks accept the row as it stands after the server-filled columns were set above.
    case Scope::report_sink:
      return;
    // Public tables refuse any row here as well, just as in check_verb.
    case Scope::public_read:
      throw refused(caller, "permission denied: \"" + name + "\" is read-only");
  }
}

}  // namespace kelvora::access
