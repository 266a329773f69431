// Account procedures: the signed-in start-up answer (profile and business, creating a new
// owner's profile and first business), the staff member's own account, the reset pre-check,
// audit rows and the owner's staff creation.
#include "auth/accounts.hpp"

#include <sodium.h>

#include <algorithm>
#include <regex>

#include "auth/passwords.hpp"
#include "procedures/registry.hpp"

namespace kelvora::procedures {
namespace {

// Columns of user_profiles that auth_bootstrap returns; they pass through rows_json, so a column
// the schema knows is converted by its declared type.
constexpr const char* kProfileColumns =
    "id, business_id, full_name, role, email, phone, is_active, created_at, updated_at, "
    "avatar_url, mfa_enabled, phone_country_code";
// Columns of a caller's own staff accounts; get_my_staff_account adds business_name to each row
// after the query.
constexpr const char* kStaffColumns =
    "id, business_id, store_id, user_id, staff_code, staff_name, email, mobile_number, "
    "department, designation, role, modules, password_changed, is_active, last_login, "
    "last_logout, created_at, updated_at";
// 72 × 3600 = 259200 seconds, the lifetime given to the staff set-up token issued by
// create_staff_account.
constexpr long long kStaffSetupSeconds = 72 * 3600;

// auth_bootstrap counts a profile with any role outside these four as staff, and
// create_staff_account refuses all four as a staff member's role.
bool owner_role(const std::string& role) {
  return role == "owner" || role == "business_owner" || role == "super_admin" || role == "admin";
}

// A null value, or one of another type such as an integer, gives an empty string.
std::string str(const db::Value& v) {
  auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}

// Only the authenticated role passes; every other role, anon included, gets 401.
void require_user(const Call& call) {
  if (call.caller.role != access::Role::authenticated)
    throw ProcedureError(401, "42501", "sign in first");
}

// Rows are converted through the table's schema before the first one is taken; an empty result
// gives JSON null.
json one_row(Call& call, const std::string& table, const std::string& sql,
             const std::vector<db::Value>& params) {
  auto rows = rows_json(call, table, call.db.query(sql, params));
  return rows.empty() ? json(nullptr) : rows[0];
}

// The first business of a new owner, created and linked in this transaction. A business the
// user already created is linked instead, so repeating the call never makes a second one.
std::string first_business(Call& call, const json& profile) {
  const std::string& uid = call.caller.user_id;
  // The oldest business this user created is reused, with id breaking ties in created_at, so a
  // retried bootstrap finds the one made before.
  auto mine = call.db.query(
      "SELECT id FROM businesses WHERE created_by = ? ORDER BY created_at, id LIMIT 1", {uid});
  std::string id;
  if (!mine.rows.empty()) {
    id = str(mine.rows[0][0]);
  } else {
    // The business email copies the profile's email only when it is text; otherwise the column
    // gets null.
    json email = profile.value("email", json(nullptr));
    id = str(
        call.db
            .query(
                "INSERT INTO businesses (name, email, setup_completed, created_by, timezone)"
                " VALUES ('My Business', ?, FALSE, ?, 'UTC') RETURNING id",
                {email.is_string() ? db::Value(email.get<std::string>()) : db::Value(nullptr), uid})
            .rows[0][0]);
  }
  // Linking runs in both branches, so a business found by created_by but not yet on the profile
  // becomes its business.
  call.db.exec("UPDATE user_profiles SET business_id = ?, updated_at = now() WHERE id = ?",
               {id, uid});
  return id;
}

json auth_bootstrap(Call& call) {
  // An anonymous caller gets only authenticated:false, and no query runs.
  if (call.caller.role != access::Role::authenticated) return json{{"authenticated", false}};
  const std::string& uid = call.caller.user_id;
  const std::string profile_sql =
      std::string("SELECT ") + kProfileColumns + " FROM user_profiles WHERE id = ?";
  json profile = one_row(call, "user_profiles", profile_sql, {uid});
  // Active rows sort first, so staff.rows[0] is an active account whenever the user has one; its
  // business_id is used below.
  auto staff = call.db.query(
      "SELECT business_id, is_active FROM staff_accounts WHERE user_id = ? ORDER BY is_active "
      "DESC, created_at",
      {uid});

  // Only a caller with neither a profile nor any staff row is taken as a new owner; a staff member
  // without a profile keeps none.
  if (profile.is_null() && staff.rows.empty()) {
    // A new owner: the profile is made from the sign-in account.
    auto u = call.db.query("SELECT email, user_metadata FROM auth_users WHERE id = ?", {uid});
    // The session's user id has no row in auth_users.
    if (u.rows.empty()) throw ProcedureError(401, "42501", "the account no longer exists");
    // Parsing without exceptions: malformed or empty metadata gives a non-object, and the name
    // then stays null.
    auto meta = json::parse(str(u.rows[0][1]), nullptr, false);
    json name = nullptr;
    // full_name is tried before name, and the first one holding text is used.
    if (meta.is_object())
      for (const char* k : {"full_name", "name"})
        if (meta.contains(k) && meta[k].is_string()) {
          name = meta[k];
          break;
        }
    call.db.exec(
        "INSERT INTO user_profiles (id, full_name, role, email, is_active) VALUES (?, ?, "
        "'owner', ?, TRUE)",
        {uid, name.is_string() ? db::Value(name.get<std::string>()) : db::Value(nullptr),
         u.rows[0][0]});
    // The profile is reread so the answer has every column, including those the insert left to the
    // database.
    profile = one_row(call, "user_profiles", profile_sql, {uid});
  }

  // With a profile the role decides, e.g. "cashier" is staff and "admin" is not; without one,
  // having staff rows does.
  bool is_staff =
      profile.is_null() ? !staff.rows.empty() : !owner_role(profile.value("role", std::string()));
  // No staff rows counts as active; otherwise at least one row needs is_active as a nonzero 64-bit
  // integer, and a value of any other type counts as inactive.
  bool staff_active =
      staff.rows.empty() || std::any_of(staff.rows.begin(), staff.rows.end(), [](const auto& r) {
        auto* n = std::get_if<std::int64_t>(&r[1]);
        return n && *n != 0;
      });
  std::string business_id;
  if (is_staff) {
    // Staff get the first staff row's business, else the profile's business_id when it is text,
    // else none.
    business_id = staff.rows.empty() ? (profile.is_null() || !profile["business_id"].is_string()
                                            ? std::string()
                                            : profile["business_id"].get<std::string>())
                                     : str(staff.rows[0][0]);
  } else if (!call.caller.mfa_gated) {
    if (profile["business_id"].is_string()) {
      business_id = profile["business_id"].get<std::string>();
    } else {
      // An owner with no linked business gets one now, and the profile is reread so its
      // business_id shows the link.
      business_id = first_business(call, profile);
      profile = one_row(call, "user_profiles", profile_sql, {uid});
    }
  }

  json business = nullptr;
  // A session that still owes its second factor gets the account but no business data.
  if (!business_id.empty() && !call.caller.mfa_gated)
    business = one_row(call, "businesses", "SELECT * FROM businesses WHERE id = ?", {business_id});

  // The staff rows and the profile must both allow it; a profile without is_active counts as
  // active.
  bool active = staff_active && (profile.is_null() || profile.value("is_active", true));
  return json{{"authenticated", true},
              {"has_profile", !profile.is_null()},
              {"is_staff", is_staff},
              {"is_active", active},
              {"profile", profile},
              {"business", business},
              {"mfa_required", call.caller.mfa_gated}};
}

json get_my_staff_account(Call& call) {
  require_user(call);
  // Only the caller's active staff accounts, oldest first, with id as the tie-break.
  auto rows = rows_json(call, "staff_accounts",
                        call.db.query(std::string("SELECT ") + kStaffColumns +
                                          " FROM staff_accounts WHERE user_id = ? AND is_active = "
                                          "TRUE ORDER BY created_at, id",
                                      {call.caller.user_id}));
  for (auto& r : rows) {
    auto b = call.db.query("SELECT name FROM businesses WHERE id = ?",
                           {r["business_id"].get<std::string>()});
    // A business row that is gone gives business_name null rather than dropping the account.
    r["business_name"] = b.rows.empty() ? json(nullptr) : json(str(b.rows[0][0]));
  }
  return rows;
}

// True when the caller works for the business: an active staff account there, a client
// mapping of its active accountant account, or ownership.
bool works_for(Call& call, const std::string& business) {
  if (call.caller.owns(business)) return true;
  // The caller's user id is bound twice, once for each half of the UNION; any row returned means
  // yes.
  return !call.db
              .query(
                  "SELECT 1 FROM staff_accounts WHERE user_id = ? AND business_id = ? AND "
                  "is_active = TRUE"
                  " UNION SELECT 1 FROM ca_client_mappings m JOIN staff_accounts s ON s.id = "
                  "m.ca_staff_id WHERE s.user_id = ? AND s.is_active = TRUE AND m.business_id = ?",
                  {call.caller.user_id, business, call.caller.user_id, business})
              .rows.empty();
}

json get_business_info_for_staff(Call& call) {
  require_user(call);
  // Any caller who works_for the business may read these display fields; the full business row is
  // not returned.
  std::string business = text_arg(call.args, "p_business_id");
  if (!works_for(call, business))
    throw ProcedureError(403, "42501", "you do not work for this business");
  json b = one_row(call, "businesses",
                   "SELECT id, name, currency, timezone, logo_url, tax_system, country FROM "
                   "businesses WHERE id = ?",
                   {business});
  // Checked after access, so a business the caller owns or works for but that has no row gives 400
  // P0002.
  if (b.is_null()) throw ProcedureError(400, "P0002", "business not found");
  return b;
}

json update_staff_last_login(Call& call) {
  require_user(call);
  std::string staff = text_arg(call.args, "p_staff_id");
  // The WHERE ties the update to the caller's own active account, so another user's staff id
  // matches no row and ends in 403.
  auto rs = call.db.query(
      "UPDATE staff_accounts SET last_login = now(), updated_at = now() WHERE id = ? AND user_id "
      "= ? AND is_active = TRUE RETURNING id",
      {staff, call.caller.user_id});
  if (rs.rows.empty()) throw ProcedureError(403, "42501", "this is not your staff account");
  return json{{"success", true}};
}

json check_email_for_reset(Call& call) {
  // The answer rests only on the address's shape and auth::may_issue_code for password-reset
  // codes; no sign-in is required.
  std::string email = auth::normalized_email(text_arg(call.args, "p_email"));
  if (!auth::plausible_email(email))
    return json{{"valid", false}, {"error", "Please enter a valid email address."}};
  if (!auth::may_issue_code(call.db, email, auth::CodePurpose::password_reset))
    return json{{"valid", false},
                {"error", "You have made too many reset requests. Please try again in an hour."}};
  return json{{"valid", true}};
}

json insert_audit_log(Call& call) {
  require_user(call);
  std::string action = text_arg(call.args, "p_action");
  // The action must be 1 to 100 bytes; longer text is rejected, not cut.
  if (action.empty() || action.size() > 100)
    throw ProcedureError(400, "22023", "p_action is required (at most 100 characters)");
  // An overlong business id is cut to 64 bytes by optional_text, then must still be one of the
  // caller's businesses.
  auto business = optional_text(call.args, "p_business_id", 64);
  if (business && !call.caller.member_of(*business))
    throw ProcedureError(403, "42501", "business " + *business + " is not one of yours");
  if (!business) {
    // Without a business the caller's first business is used; a caller with none gets
    // recorded:false instead of an error.
    if (call.caller.businesses.empty()) return json{{"recorded", false}};
    business = call.caller.businesses.front();
  }
  json details = call.args.contains("p_details") ? call.args["p_details"] : json(nullptr);
  std::string details_text = details.is_null() ? std::string() : details.dump();
  // Details are stored as their JSON dump, and the 8000 limit applies to that text in bytes.
  if (details_text.size() > 8000) throw ProcedureError(400, "22023", "p_details is too large");
  auto resource = optional_text(call.args, "p_resource", 100);
  auto resource_id = optional_text(call.args, "p_resource_id", 200);
  auto id = call.db.query(
      "INSERT INTO audit_logs (business_id, user_id, action, resource, resource_id, details, "
      "ip_address) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id",
      {*business, call.caller.user_id, action, resource ? db::Value(*resource) : db::Value(nullptr),
       resource_id ? db::Value(*resource_id) : db::Value(nullptr),
       details.is_null() ? db::Value(nullptr) : db::Value(details_text), call.peer});
  return json{{"recorded", true}, {"id", str(id.rows[0][0])}};
}

// Percent-encodes every byte except letters, digits and -_.~; e.g. '@' (0x40) becomes %40 and a
// space becomes %20.
std::string url_encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      // High nibble, then low nibble, in upper-case hex.
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

// "STAFF-" and four characters without look-alikes, unused anywhere, so that a code signs in
// one account.
std::string fresh_staff_code(db::Connection& c) {
  // 32 characters, so each randombytes_uniform(32) draw is uniform over them; four draws give 32^4
  // = 1,048,576 possible codes.
  static const char* alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::string code = "STAFF-";
    for (int i = 0; i < 4; ++i) code += alphabet[randombytes_uniform(32)];
    // Matched against upper-cased stored codes, the same test create_staff_account applies to a
    // code it is given.
    if (c.query("SELECT 1 FROM staff_accounts WHERE upper(staff_code) = ?", {code}).rows.empty())
      return code;
  }
  // After 50 draws in a row that were all taken, the call fails with 500.
  throw ProcedureError(500, "XX000", "could not find a free staff code");
}

// The owner's way to add a team member: a sign-in account, a profile and the staff account in
// one transaction. Without a password the member gets a set-up link (72 hours, once).
json create_staff_account(Call& call) {
  require_user(call);
  std::string business = text_arg(call.args, "p_business_id");
  if (!call.caller.owns(business))
    throw ProcedureError(403, "42501", "only the owner of the business can add staff");
  // The owner's second factor must be more recent than access::kFreshFactorSeconds.
  if (!call.caller.factor_fresh(access::kFreshFactorSeconds))
    throw ProcedureError(403, "42501", "This change needs a fresh code from your authenticator.");
  auto name = optional_text(call.args, "p_staff_name", 200);
  if (!name || name->empty()) throw ProcedureError(400, "22023", "p_staff_name is required");
  std::string email = auth::normalized_email(text_arg(call.args, "p_email"));
  if (!auth::plausible_email(email))
    throw ProcedureError(400, "22023", "Please enter a valid email address.");
  // The role defaults to cashier and is lower-cased before the check, so "Owner" is refused like
  // "owner".
  std::string role = optional_text(call.args, "p_role", 50).value_or("cashier");
  for (auto& ch : role) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (role.empty() || owner_role(role))
    throw ProcedureError(400, "22023", "a staff member cannot have the role \"" + role + "\"");
  auto store = optional_text(call.args, "p_store_id", 64);
  // A given store must belong to this business.
  if (store &&
      call.db.query("SELECT 1 FROM stores WHERE id = ? AND business_id = ?", {*store, business})
          .rows.empty())
    throw ProcedureError(400, "22023", "the store is not one of this business");
  std::string code;
  // A given code is upper-cased, then must be 3 to 32 of A–Z, 0–9 or dash; e.g. "ab-12" becomes
  // "AB-12" and passes.
  if (auto given = optional_text(call.args, "p_staff_code", 64); given && !given->empty()) {
    code = *given;
    for (auto& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    static const std::regex code_re("^[A-Z0-9-]{3,32}$");
    if (!std::regex_match(code, code_re))
      throw ProcedureError(400, "22023", "a staff code has 3 to 32 letters, digits or dashes");
    // The duplicate test ignores case on both sides and gives 409 23505.
    if (!call.db.query("SELECT 1 FROM staff_accounts WHERE upper(staff_code) = ?", {code})
             .rows.empty())
      throw ProcedureError(409, "23505", "This staff code is already in use.");
  } else {
    code = fresh_staff_code(call.db);
  }
  // A password longer than 600 bytes is cut by optional_text before the rule check runs on it.
  auto password = optional_text(call.args, "p_password", 600);
  if (password) {
    std::string why = auth::password_rule_failure(*password, email);
    if (!why.empty()) throw ProcedureError(400, "22023", why);
  }
  // Uniqueness is checked on the normalized address before anything is inserted.
  if (!call.db.query("SELECT 1 FROM auth_users WHERE email = ?", {email}).rows.empty())
    throw ProcedureError(409, "23505", "An account with this email address already exists.");
  json modules = call.args.contains("p_modules") ? call.args["p_modules"] : json(nullptr);
  std::vector<std::string> module_keys;
  // A non-null p_modules is replaced by the list checked_modules returns; a missing or null one
  // leaves the column null and module_keys empty.
  if (!modules.is_null()) {
    module_keys = checked_modules(call.args, "p_modules");
    modules = module_keys;
  }

  // Without a password the account gets the hash of a random token, so no chosen password exists
  // and the member gets the set-up link below.
  std::string hash = auth::hash_password(password ? *password : auth::random_token());
  std::string user = str(call.db
                             .query("INSERT INTO auth_users (email, encrypted_password, "
                                    "email_confirmed_at) VALUES (?, ?, now()) RETURNING id",
                                    {email, hash})
                             .rows[0][0]);
  // The profile carries the staff role, so auth_bootstrap treats this user as staff of this
  // business.
  call.db.exec(
      "INSERT INTO user_profiles (id, business_id, full_name, role, email, is_active) VALUES (?, "
      "?, ?, ?, ?, TRUE)",
      {user, business, *name, role, email});
  // Binds an optional text argument, cut to len bytes, or null when it is absent.
  auto opt = [&](const char* arg, size_t len) {
    auto v = optional_text(call.args, arg, len);
    return v ? db::Value(*v) : db::Value(nullptr);
  };
  std::string staff = str(
      call.db
          .query(
              "INSERT INTO staff_accounts (business_id, store_id, user_id, staff_code, "
              "staff_name, email, mobile_number, department, designation, role, modules, "
              "password_changed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, FALSE) RETURNING id",
              {business, store ? db::Value(*store) : db::Value(nullptr), user, code, *name, email,
               opt("p_mobile_number", 50), opt("p_department", 100), opt("p_designation", 100),
               role, modules.is_null() ? db::Value(nullptr) : db::Value(modules.dump())})
          .rows[0][0]);
  assign_initial_modules(call, business, staff, module_keys);
  // When call.signals is set, the new staff row is added to it with its business_id.
  if (call.signals) call.signals->add("staff_accounts", staff, {{"business_id", business}});
  json out{{"staff_id", staff}, {"user_id", user}, {"staff_code", code}, {"email", email}};
  if (!password) {
    // The token lasts kStaffSetupSeconds; the whole link goes into the outbox's code column and is
    // also returned as setup_url.
    std::string token = auth::issue_action_token(call.db, user, "staff_setup", kStaffSetupSeconds);
    // The token and email are percent-encoded so characters such as '+' or '&' cannot break the
    // query string.
    std::string link = auth::load_account_settings(call.data_dir).public_web_url +
                       "/staff/setup?token=" + url_encode(token) + "&email=" + url_encode(email);
    call.db.exec("INSERT INTO auth_email_outbox (email, kind, code) VALUES (?, 'staff_setup', ?)",
                 {email, link});
    out["setup_url"] = link;
  }
  return out;
}

}  // namespace

void register_accounts(Registry& r) {
  r.add("auth_bootstrap", {auth_bootstrap, false});
  r.add("get_my_staff_account", {get_my_staff_account, true});
  r.add("get_business_info_for_staff", {get_business_info_for_staff, true});
  r.add("update_staff_last_login", {update_staff_last_login, false});
  r.add("check_email_for_reset", {check_email_for_reset, true});
  r.add("insert_audit_log", {insert_audit_log, false});
  r.add("create_staff_account", {create_staff_account, false});
}

}  // namespace kelvora::procedures
