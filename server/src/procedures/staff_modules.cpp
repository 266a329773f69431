// Who may open which module, and the staff member's own profile: staff modules (assigned by
// the owner, one row per module in staff_module_assignments, mirrored in
// staff_accounts.modules), the module check used by route guards, an accountant's client list
// (each client grants its own modules), and the staff member's editable profile fields.
#include <algorithm>
#include <regex>

#include "auth/accounts.hpp"
#include "procedures/registry.hpp"

namespace kelvora::procedures {
namespace {

// Returns the text of a column value; any other alternative, including SQL NULL and integers,
// becomes an empty string, so callers cannot tell a NULL from an empty text.
std::string str(const db::Value& v) {
  auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}

// Only the anonymous role is refused here, with 401; which signed-in callers may go on is decided
// by each procedure's own checks.
void require_user(const Call& call) {
  if (call.caller.role == access::Role::anon) throw ProcedureError(401, "42501", "sign in first");
}

// Compiled once, on first use. A key is a lowercase letter followed by up to 39 lowercase letters,
// digits, underscores or hyphens, so 1 to 40 characters: "credit-notes" passes, while "Sales" and
// "9x" do not.
const std::regex& module_key_re() {
  static const std::regex re("^[a-z][a-z0-9_-]{0,39}$");
  return re;
}

// "credit-notes" → "Credit notes".
std::string module_name(const std::string& key) {
  std::string name = key;
  for (auto& ch : name)
    if (ch == '-') ch = ' ';
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

// Takes the keys by value because it sorts its own copy. For ["sales", "dashboard", "billing"] the
// comparator puts "dashboard" ahead of every other key and the rest in byte order, giving
// dashboard, billing, sales. Every row reports access_granted true, since only granted keys are
// passed in.
json module_rows(std::vector<std::string> keys) {
  // The dashboard first, then in key order.
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    if ((a == "dashboard") != (b == "dashboard")) return a == "dashboard";
    return a < b;
  });
  json out = json::array();
  for (const auto& k : keys)
    out.push_back({{"module_key", k}, {"module_name", module_name(k)}, {"access_granted", true}});
  return out;
}

// Reads a stored JSON array of module keys. A value that is not text, or text that does not parse
// to an array, yields the default accountant set when null_is_default is set and an empty list
// otherwise. Inside an array, non-string entries are skipped and a repeat keeps only its first
// position, so ["a", 1, "b", "a"] gives a, b.
std::vector<std::string> json_keys(const db::Value& v, bool null_is_default) {
  auto parsed = std::holds_alternative<std::string>(v)
                    ? json::parse(std::get<std::string>(v), nullptr, false)
                    : json(nullptr);
  if (!parsed.is_array())
    return null_is_default ? access::default_ca_modules() : std::vector<std::string>{};
  std::vector<std::string> keys;
  for (const auto& m : parsed)
    if (m.is_string() && std::find(keys.begin(), keys.end(), m.get<std::string>()) == keys.end())
      keys.push_back(m.get<std::string>());
  return keys;
}

// The module list argument: an array of module keys (a single key is accepted too).
std::vector<std::string> module_list(const json& args, const char* name, bool allow_empty) {
  // A lone string is wrapped, so "sales" is read as ["sales"]. The 64-entry cap is checked before
  // duplicates are dropped, and any entry that fails the key pattern rejects the whole list rather
  // than being skipped.
  json v = args.contains(name) ? args[name] : json(nullptr);
  if (v.is_string()) v = json::array({v});
  if (!v.is_array() || (!allow_empty && v.empty()) || v.size() > 64)
    throw ProcedureError(400, "22023", std::string(name) + " must be a list of module keys");
  std::vector<std::string> keys;
  for (const auto& m : v) {
    if (!m.is_string() || !std::regex_match(m.get<std::string>(), module_key_re()))
      throw ProcedureError(
          400, "22023",
          "\"" + (m.is_string() ? m.get<std::string>() : m.dump()) + "\" is not a module key");
    if (std::find(keys.begin(), keys.end(), m.get<std::string>()) == keys.end())
      keys.push_back(m.get<std::string>());
  }
  return keys;
}

struct Staff {
  std::string id, business_id, user_id, role;
  bool active = false;
};

// is_active must come back as an integer to count: a nonzero value means active, and any other
// type reads as inactive. A missing row is a 400 business error, not a 404.
Staff load_staff(Call& call, const std::string& staff_id) {
  auto rs = call.db.query(
      "SELECT id, business_id, user_id, role, is_active FROM staff_accounts WHERE id = ?",
      {staff_id});
  if (rs.rows.empty()) throw ProcedureError(400, "P0002", "staff member not found");
  auto& r = rs.rows[0];
  auto* active = std::get_if<std::int64_t>(&r[4]);
  return {str(r[0]), str(r[1]), str(r[2]), str(r[3]), active && *active != 0};
}

// The holder of the staff account (while it is active) or the owner of its business.
void require_holder_or_owner(const Call& call, const Staff& s) {
  // The holder path needs all of these: the authenticated role, an active account, a non-empty
  // user id equal to the caller's, and no pending second-factor gate. The owner path ignores
  // is_active, so an owner can still reach a deactivated member.
  bool holder = call.caller.role == access::Role::authenticated && s.active && !s.user_id.empty() &&
                s.user_id == call.caller.user_id && !call.caller.mfa_gated;
  if (!holder && !call.caller.owns(s.business_id))
    throw ProcedureError(403, "42501", "this is not your staff account");
}

// The rows come in whatever order the database returns them; module_rows sorts them afterwards.
std::vector<std::string> assigned_modules(Call& call, const std::string& staff_id) {
  std::vector<std::string> keys;
  for (auto& r :
       call.db
           .query("SELECT module_key FROM staff_module_assignments WHERE staff_id = ?", {staff_id})
           .rows)
    keys.push_back(str(r[0]));
  return keys;
}

// Rows {module_key, module_name, access_granted} of the modules the staff member may open in
// the business (its own business by default; for an accountant, a mapped client's grant).
json get_staff_modules(Call& call) {
  // p_business_id is optional. When it is empty or equals the member's own business, the answer is
  // the direct assignments. Any other business needs a ca_client_mappings row for this member, and
  // a mapping whose modules column is not a JSON array answers the default accountant set.
  require_user(call);
  Staff s = load_staff(call, text_arg(call.args, "p_staff_id"));
  require_holder_or_owner(call, s);
  std::string business = text_arg(call.args, "p_business_id", false);
  if (business.empty() || business == s.business_id)
    return module_rows(assigned_modules(call, s.id));
  auto mapping = call.db.query(
      "SELECT modules FROM ca_client_mappings WHERE business_id = ? AND ca_staff_id = ?",
      {business, s.id});
  if (mapping.rows.empty())
    throw ProcedureError(403, "42501", "this staff member does not work for that business");
  return module_rows(json_keys(mapping.rows[0][0], true));
}

// Replaces a staff member's modules; owners only, with a fresh second factor when they use one.
json set_staff_modules(Call& call) {
  // Ownership and a fresh second factor are checked before the staff row is loaded. The staff
  // member must then belong to that same business, so an owner cannot edit another business's
  // staff by naming its id.
  require_user(call);
  std::string business = text_arg(call.args, "p_business_id");
  if (!call.caller.owns(business))
    throw ProcedureError(403, "42501", "only the owner of the business can assign modules");
  if (!call.caller.factor_fresh(access::kFreshFactorSeconds))
    throw ProcedureError(403, "42501", "This change needs a fresh code from your authenticator.");
  Staff s = load_staff(call, text_arg(call.args, "p_staff_id"));
  if (s.business_id != business)
    throw ProcedureError(400, "22023", "the staff member is not one of this business");
  // An empty list is allowed and removes every assignment.
  auto keys = module_list(call.args, "p_modules", true);
  json list = keys;
  // Keys that are no longer listed are deleted, and the listed ones are inserted with ON CONFLICT
  // DO NOTHING, so a kept key keeps its original granted_by. Example: stored {billing, sales} with
  // new [sales, stock] deletes billing, inserts stock and leaves sales untouched.
  call.db.exec(
      "DELETE FROM staff_module_assignments WHERE staff_id = ? AND module_key NOT IN (SELECT "
      "value FROM json_each(?))",
      {s.id, list.dump()});
  for (const auto& k : keys)
    call.db.exec(
        "INSERT INTO staff_module_assignments (business_id, staff_id, module_key, granted_by) "
        "VALUES (?, ?, ?, ?) ON CONFLICT (staff_id, module_key) DO NOTHING",
        {business, s.id, k,
         call.caller.user_id.empty() ? db::Value(nullptr) : db::Value(call.caller.user_id)});
  // The staff_accounts.modules copy is overwritten with the same JSON array, so both stores agree
  // after the transaction.
  call.db.exec("UPDATE staff_accounts SET modules = ?, updated_at = now() WHERE id = ?",
               {list.dump(), s.id});
  // The signal is only queued here; the batch is published after commit, with the business id as
  // the row's routing data.
  if (call.signals) call.signals->add("staff_accounts", s.id, {{"business_id", business}});
  return module_rows(keys);
}

// True when the caller may open one of the modules in the business: owners always, staff by
// assignment, accountants by the client's grant.
json user_has_module(Call& call) {
  // The checks run cheapest first: ownership answers true before anything else, and a caller who
  // is not a member of the business gets false without a query.
  require_user(call);
  std::string business = text_arg(call.args, "p_business_id");
  auto keys = module_list(call.args, "p_modules", false);
  const auto& caller = call.caller;
  if (caller.owns(business)) return true;
  if (!caller.member_of(business)) return false;
  // An accountant entry is used only while the caller is read-only in that business. In that case
  // the answer comes from the grant held on the caller, without touching the database.
  if (auto it = caller.ca_modules.find(business);
      it != caller.ca_modules.end() && caller.read_only(business)) {
    for (const auto& k : keys)
      if (std::find(it->second.begin(), it->second.end(), k) != it->second.end()) return true;
    return false;
  }
  json list = keys;
  // Otherwise one query asks whether any active staff account of this user in the business holds
  // any of the keys. LIMIT 1 stops at the first match, and json_each unpacks the array produced by
  // list.dump().
  return !call.db
              .query(
                  "SELECT 1 FROM staff_module_assignments a JOIN staff_accounts s ON s.id = "
                  "a.staff_id WHERE s.user_id = ? AND s.business_id = ? AND s.is_active = TRUE "
                  "AND a.module_key IN (SELECT value FROM json_each(?)) LIMIT 1",
                  {caller.user_id, business, list.dump()})
              .rows.empty();
}

// An accountant's clients: rows {business_id, business_name, modules, currency}, its own
// employer first when that is mapped too.
json get_ca_client_businesses(Call& call) {
  require_user(call);
  Staff s = load_staff(call, text_arg(call.args, "p_ca_staff_id"));
  require_holder_or_owner(call, s);
  // ORDER BY m.business_id = ? DESC puts the accountant's own employer first when it is mapped.
  // The rest sort by name, with the id breaking ties between equal names.
  auto rs = call.db.query(
      "SELECT m.business_id, b.name, m.modules, b.currency FROM ca_client_mappings m JOIN "
      "businesses b ON b.id = m.business_id WHERE m.ca_staff_id = ? ORDER BY m.business_id = ? "
      "DESC, b.name, m.business_id",
      {s.id, s.business_id});
  json out = json::array();
  for (auto& r : rs.rows) {
    // A mapping that names no modules answers null (the client grants the default set).
    auto named = std::holds_alternative<std::string>(r[2])
                     ? json::parse(std::get<std::string>(r[2]), nullptr, false)
                     : json(nullptr);
    // named is parsed only to tell an array from anything else; json_keys parses the same text
    // again to filter it and drop repeats.
    json modules = named.is_array() ? json(json_keys(r[2], false)) : json(nullptr);
    out.push_back({{"business_id", str(r[0])},
                   {"business_name",
                    std::holds_alternative<std::string>(r[1]) ? json(str(r[1])) : json(nullptr)},
                   {"modules", modules},
                   {"currency",
                    std::holds_alternative<std::string>(r[3]) ? json(str(r[3])) : json(nullptr)}});
  }
  return out;
}

// One column list is shared by the profile read, so the read answers exactly the contact fields
// that the update writes.
constexpr const char* kProfileFields =
    "staff_name, email, mobile_number, department, designation, registration_number, address";

// The caller's staff account: its first active one.
std::optional<std::pair<std::string, std::string>> own_staff(Call& call) {
  // A user with several active staff accounts is served by the earliest created one, with id
  // breaking ties, so every call picks the same account.
  auto rs = call.db.query(
      "SELECT id, business_id FROM staff_accounts WHERE user_id = ? AND is_active = TRUE ORDER "
      "BY created_at, id LIMIT 1",
      {call.caller.user_id});
  if (rs.rows.empty()) return std::nullopt;
  return std::pair{str(rs.rows[0][0]), str(rs.rows[0][1])};
}

json profile_of(Call& call, const std::string& staff_id) {
  // rows_json types the columns from the schema. A row that has disappeared by now answers null
  // rather than an error.
  auto rows = rows_json(
      call, "staff_accounts",
      call.db.query(std::string("SELECT ") + kProfileFields + " FROM staff_accounts WHERE id = ?",
                    {staff_id}));
  return rows.empty() ? json(nullptr) : rows[0];
}

json get_my_staff_profile(Call& call) {
  // Only the authenticated role passes; the anonymous role and any other role both get 401.
  if (call.caller.role != access::Role::authenticated)
    throw ProcedureError(401, "42501", "sign in first");
  auto staff = own_staff(call);
  if (!staff) throw ProcedureError(400, "P0002", "you have no staff account");
  return profile_of(call, staff->first);
}

// Strips spaces, tabs, carriage returns and newlines at both ends: "  Front desk \n" gives "Front
// desk", and an all-blank string gives "".
std::string trimmed(std::string s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A staff member edits its own contact fields; role, code, store and modules stay the owner's.
json update_my_staff_profile(Call& call) {
  if (call.caller.role != access::Role::authenticated)
    throw ProcedureError(401, "42501", "sign in first");
  auto staff = own_staff(call);
  if (!staff) throw ProcedureError(400, "P0002", "you have no staff account");
  // The name is capped at 200 characters through optional_text and must still be non-blank after
  // trimming.
  std::string name = trimmed(optional_text(call.args, "p_staff_name", 200).value_or(""));
  if (name.empty()) throw ProcedureError(400, "22023", "Name is required.");
  // Each optional field that yields no text, or only blanks, is stored as NULL. So every call
  // rewrites all six of these columns and clears the ones left blank.
  auto field = [&](const char* arg, size_t len) {
    auto v = optional_text(call.args, arg, len);
    std::string t = v ? trimmed(*v) : std::string();
    return t.empty() ? db::Value(nullptr) : db::Value(t);
  };
  db::Value email = field("p_email", 254);
  // The address is normalised first and then checked, so the stored form is the normalised one.
  if (auto* e = std::get_if<std::string>(&email)) {
    *e = auth::normalized_email(*e);
    if (!auth::plausible_email(*e))
      throw ProcedureError(400, "22023", "Please enter a valid email address.");
  }
  call.db.exec(
      "UPDATE staff_accounts SET staff_name = ?, email = ?, mobile_number = ?, department = ?, "
      "designation = ?, registration_number = ?, address = ?, updated_at = now() WHERE id = ?",
      {name, email, field("p_mobile_number", 50), field("p_department", 100),
       field("p_designation", 100), field("p_registration_number", 100), field("p_address", 500),
       staff->first});
  // The change is queued for publication after commit, keyed by the staff account and tagged with
  // its business.
  if (call.signals)
    call.signals->add("staff_accounts", staff->first, {{"business_id", staff->second}});
  return profile_of(call, staff->first);
}

}  // namespace

// Records the modules given to a new staff member (create_staff_account's p_modules, already
// checked with checked_modules).
void assign_initial_modules(Call& call, const std::string& business, const std::string& staff,
                            const std::vector<std::string>& keys) {
  // ON CONFLICT makes a repeated key harmless. granted_by is NULL when the caller carries no user
  // id.
  for (const auto& k : keys)
    call.db.exec(
        "INSERT INTO staff_module_assignments (business_id, staff_id, module_key, granted_by) "
        "VALUES (?, ?, ?, ?) ON CONFLICT (staff_id, module_key) DO NOTHING",
        {business, staff, k,
         call.caller.user_id.empty() ? db::Value(nullptr) : db::Value(call.caller.user_id)});
}

// Empty lists are allowed, as in set_staff_modules.
std::vector<std::string> checked_modules(const json& args, const char* name) {
  return module_list(args, name, true);
}

// The flag marks the four reading procedures as read-only; the two that write are registered with
// false.
void register_staff_modules(Registry& r) {
  r.add("get_staff_modules", {get_staff_modules, true});
  r.add("set_staff_modules", {set_staff_modules, false});
  r.add("user_has_module", {user_has_module, true});
  r.add("get_ca_client_businesses", {get_ca_client_businesses, true});
  r.add("get_my_staff_profile", {get_my_staff_profile, true});
  r.add("update_my_staff_profile", {update_my_staff_profile, false});
}

}  // namespace kelvora::procedures
