// Account rules: token eligibility, password rules, e-mailed codes, action tokens, settings.
#include "auth/accounts.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>

#include "auth/passwords.hpp"
#include "auth/request_helpers.hpp"

namespace kelvora::auth {

using nlohmann::json;

// The checks run in order: an unconfirmed address or missing auth row, then an inactive profile;
// both give "email_not_confirmed". Owner-like roles skip the staff check. Anyone else is refused
// as "inactive" only when they have staff rows and none of them is active, so a user with no staff
// rows passes.
std::string account_refusal(db::Connection& c, const std::string& user_id) {
  auto u = c.query("SELECT email_confirmed_at FROM auth_users WHERE id = ?", {user_id});
  if (u.rows.empty() || std::holds_alternative<std::nullptr_t>(u.rows[0][0]))
    return "email_not_confirmed";
  auto p = c.query("SELECT is_active, role FROM user_profiles WHERE id = ?", {user_id});
  bool owner_role = false;
  if (!p.rows.empty()) {
    auto* active = std::get_if<std::int64_t>(&p.rows[0][0]);
    if (active && *active == 0) return "email_not_confirmed";
    std::string role = text(p.rows[0][1]);
    owner_role =
        role == "owner" || role == "business_owner" || role == "super_admin" || role == "admin";
  }
  if (owner_role) return "";
  auto s = c.query(
      "SELECT count(*), coalesce(sum(CASE WHEN is_active THEN 1 ELSE 0 END), 0) FROM "
      "staff_accounts WHERE user_id = ?",
      {user_id});
  // count(*) always yields one row, and coalesce keeps the sum at 0 rather than null when no rows
  // match, so both std::get calls find integers.
  auto all = std::get<std::int64_t>(s.rows[0][0]);
  auto active = std::get<std::int64_t>(s.rows[0][1]);
  return all > 0 && active == 0 ? "inactive" : "";
}

std::string password_rule_failure(const std::string& password, const std::string& email) {
  static const std::array<const char*, 19> common = {
      "password",   "password1", "password123", "passw0rd", "p@ssw0rd",  "12345678",   "123456789",
      "1234567890", "11111111",  "00000000",    "qwerty",   "qwerty123", "qwertyuiop", "asdfghjk",
      "1q2w3e4r",   "abc12345",  "letmein1",    "iloveyou", "admin123"};
  // Classes are judged byte by byte. Any byte outside ASCII letters and digits counts as a symbol,
  // including each byte of a multi-byte character.
  bool upper = false, lower = false, digit = false, symbol = false;
  for (unsigned char ch : password) {
    if (ch >= 'A' && ch <= 'Z')
      upper = true;
    else if (ch >= 'a' && ch <= 'z')
      lower = true;
    else if (ch >= '0' && ch <= '9')
      digit = true;
    else
      symbol = true;
  }
  std::string folded = password;
  for (auto& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string local = normalized_email(email);
  local = local.substr(0, local.find('@'));
  bool guessable = password.empty() ||
                   std::find(common.begin(), common.end(), folded) != common.end() ||
                   (local.size() >= 3 && folded.find(local) != std::string::npos);
  // Only the first failing rule is reported, in this order. A five-character password therefore
  // gets "at least 8 characters" whatever else it lacks.
  const char* failing = password.size() < 8 ? "at least 8 characters"
                        : !upper            ? "an uppercase letter (a–z)"
                        : !lower            ? "a lowercase letter (a–z)"
                        : !digit            ? "a number (0–9)"
                        : !symbol           ? "a symbol (!@#$…)"
                        : guessable         ? "not a common or guessable password"
                                            : nullptr;
  // The length cap wins over any rule failure found above.
  if (password.size() > 512) return "Password is too long.";
  return failing ? std::string("Password needs: ") + failing + "." : std::string();
}

// Only spaces and tabs are trimmed, from both ends, and only ASCII is lower-cased. An all-blank
// string becomes empty: the first erase removes everything, and npos + 1 makes the second erase a
// no-op.
std::string normalized_email(std::string e) {
  e.erase(0, e.find_first_not_of(" \t"));
  e.erase(e.find_last_not_of(" \t") + 1);
  for (auto& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return e;
}

// The address needs exactly one "@", non-empty parts without whitespace on both sides, and a dot
// with text on both sides within the domain part. It is limited to 320 characters.
bool plausible_email(const std::string& e) {
  static const std::regex re(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  return e.size() <= 320 && std::regex_match(e, re);
}

// The pairs are {lifetime_s, per_hour}: a sign-up code lives 600 s with at most 8 issued per hour,
// and a reset code lives 300 s with 5.
CodeLimits limits_of(CodePurpose p) {
  // Sign-up codes live as long as the longest code page counts down (10 minutes); reset
  // codes five minutes, as the reset page tells the person.
  return p == CodePurpose::signup ? CodeLimits{600, 8} : CodeLimits{300, 5};
}

const char* purpose_name(CodePurpose p) {
  return p == CodePurpose::signup ? "signup" : "password_reset";
}

// Every code of the purpose recorded for the address in the last 3600 s is counted, replaced or
// not. For sign-up, the 8th code in an hour is allowed (count 7) and the 9th is refused.
bool may_issue_code(db::Connection& c, const std::string& email, CodePurpose p) {
  auto rs = c.query(
      "SELECT count(*) FROM auth_email_codes WHERE email = ? AND purpose = ? AND created_s > ?",
      {email, purpose_name(p), static_cast<std::int64_t>(now_seconds() - 3600)});
  return std::get<std::int64_t>(rs.rows[0][0]) < limits_of(p).per_hour;
}

void record_code(db::Connection& c, const std::string& email, const std::string& user_id,
                 const std::string& code, CodePurpose p) {
  long long now = now_seconds();
  // Earlier live codes of this purpose are marked consumed first. check_code reads only unconsumed
  // rows, so from then on only the new code can match.
  c.exec(
      "UPDATE auth_email_codes SET consumed_s = ? WHERE email = ? AND purpose = ? AND "
      "consumed_s IS NULL",
      {static_cast<std::int64_t>(now), email, purpose_name(p)});
  // An empty user id is stored as SQL null. check_code skips such rows, so codes for unknown
  // addresses count towards the hourly limit but can never be verified.
  c.exec(
      "INSERT INTO auth_email_codes (email, user_id, purpose, code_hash, created_s, expires_s) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {email, user_id.empty() ? db::Value(nullptr) : db::Value(user_id), purpose_name(p),
       token_hash(code), static_cast<std::int64_t>(now),
       static_cast<std::int64_t>(now + limits_of(p).lifetime_s)});
}

std::string issue_code(db::Connection& c, const std::string& email,
                       const std::optional<std::string>& user_id, CodePurpose p,
                       const std::string& outbox_kind) {
  std::string code = random_code();
  record_code(c, email, user_id.value_or(""), code, p);
  // The code is returned to the caller whether or not an outbox row was written.
  if (user_id)
    c.exec("INSERT INTO auth_email_outbox (email, kind, code) VALUES (?, ?, ?)",
           {email, outbox_kind, code});
  return code;
}

// Only the newest live code is considered. No row and an expired row give the same expiry message,
// so an unknown address reads like an expired code.
CodeCheck check_code(db::Connection& c, const std::string& email, const std::string& code,
                     CodePurpose p) {
  CodeCheck out;
  long long now = now_seconds();
  auto rs = c.query(
      "SELECT id, code_hash, attempts, expires_s FROM auth_email_codes WHERE email = ? AND "
      "purpose = ? AND consumed_s IS NULL AND verified_s IS NULL AND user_id IS NOT NULL "
      "ORDER BY created_s DESC LIMIT 1",
      {email, purpose_name(p)});
  if (rs.rows.empty() || std::get<std::int64_t>(rs.rows[0][3]) < now) {
    out.error = "Code has expired. Please request a new one.";
    return out;
  }
  std::string id = text(rs.rows[0][0]);
  auto attempts = std::get<std::int64_t>(rs.rows[0][2]);
  // Attempts are checked before comparing. With kCodeAttempts at 5, once five wrong tries are
  // stored even the right code is refused.
  if (attempts >= kCodeAttempts) {
    out.error = "Too many failed attempts. Please request a new code.";
    return out;
  }
  std::string want = text(rs.rows[0][1]);
  std::string got = token_hash(code);
  // Hashes are compared in constant time, and only for exactly six-character input. On a miss with
  // 3 stored attempts, 5 - 3 - 1 = 1 gives "1 attempt remaining."; with 4 stored, 0 is left and
  // the lockout text is shown.
  bool match = code.size() == 6 && got.size() == want.size() &&
               sodium_memcmp(got.data(), want.data(), got.size()) == 0;
  if (!match) {
    c.exec("UPDATE auth_email_codes SET attempts = attempts + 1 WHERE id = ?", {id});
    long long left = kCodeAttempts - attempts - 1;
    out.error = left > 0 ? "Invalid code. " + std::to_string(left) + " attempt" +
                               (left == 1 ? "" : "s") + " remaining."
                         : "Too many failed attempts. Please request a new code.";
    return out;
  }
  // Setting verified_s removes the row from later checks, so each code verifies once. code_id
  // returns that row's id.
  c.exec("UPDATE auth_email_codes SET verified_s = ? WHERE id = ?",
         {static_cast<std::int64_t>(now), id});
  out.ok = true;
  out.code_id = id;
  return out;
}

// The token is returned in clear, while only its hash is stored, so a stored row cannot be turned
// back into a working token.
std::string issue_action_token(db::Connection& c, const std::string& user_id,
                               const std::string& purpose, long long lifetime_s) {
  std::string token = random_token();
  // One live token per user and purpose: a newer link or proof replaces the older.
  c.exec(
      "UPDATE auth_action_tokens SET used_s = ? WHERE user_id = ? AND purpose = ? AND used_s IS "
      "NULL",
      {static_cast<std::int64_t>(now_seconds()), user_id, purpose});
  c.exec(
      "INSERT INTO auth_action_tokens (user_id, purpose, token_hash, expires_s) VALUES (?, ?, ?, "
      "?)",
      {user_id, purpose, token_hash(token), static_cast<std::int64_t>(now_seconds() + lifetime_s)});
  return token;
}

std::optional<std::string> redeem_action_token(db::Connection& c, const std::string& token,
                                               const std::string& purpose) {
  // Empty or oversized input is rejected before hashing. A match must be unused, of this purpose
  // and unexpired, and it is marked used on the same connection, so a token redeems once.
  if (token.empty() || token.size() > 200) return std::nullopt;
  auto rs = c.query(
      "SELECT id, user_id FROM auth_action_tokens WHERE token_hash = ? AND purpose = ? AND "
      "used_s IS NULL AND expires_s > ?",
      {token_hash(token), purpose, static_cast<std::int64_t>(now_seconds())});
  if (rs.rows.empty()) return std::nullopt;
  c.exec("UPDATE auth_action_tokens SET used_s = ? WHERE id = ?",
         {static_cast<std::int64_t>(now_seconds()), rs.rows[0][0]});
  return text(rs.rows[0][1]);
}

// A missing directory name, a missing file or non-object JSON all give empty settings, and values
// that are not strings read as empty. Trailing slashes are stripped from public_web_url, so a
// value ending in "//" loses both.
AccountSettings load_account_settings(const std::string& data_dir) {
  AccountSettings s;
  if (data_dir.empty()) return s;
  std::ifstream in(std::filesystem::path(data_dir) / "auth-settings.json");
  if (!in) return s;
  auto j = json::parse(in, nullptr, false);
  if (!j.is_object()) return s;
  auto get = [&](const char* k) {
    return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
  };
  s.captcha_secret = get("captcha_secret");
  s.public_web_url = get("public_web_url");
  while (!s.public_web_url.empty() && s.public_web_url.back() == '/') s.public_web_url.pop_back();
  s.google_client_id = get("google_client_id");
  s.google_client_secret = get("google_client_secret");
  return s;
}

// The expiry is parsed from the text before the first dot and must fall within the next 600 s. The
// HMAC covers everything before the second dot. The sent MAC must be exactly 64 hex characters and
// is compared in constant time with the lower-case hex that sodium_bin2hex produces.
bool captcha_passes(const AccountSettings& s, const std::string& token) {
  if (s.captcha_secret.empty()) return true;
  auto first = token.find('.');
  auto second = first == std::string::npos ? first : token.find('.', first + 1);
  // A token with fewer than two dots or over 300 characters fails before any parsing.
  if (second == std::string::npos || token.size() > 300) return false;
  std::string signed_part = token.substr(0, second);
  std::string mac_hex = token.substr(second + 1);
  long long expiry = 0;
  try {
    expiry = std::stoll(token.substr(0, first));
  } catch (...) {
    return false;
  }
  long long now = now_seconds();
  if (expiry < now || expiry > now + 600) return false;
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(s.captcha_secret.data()),
                              s.captcha_secret.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(signed_part.data()),
                                signed_part.size());
  crypto_auth_hmacsha256_final(&st, mac);
  char hex[sizeof mac * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  if (mac_hex.size() != sizeof mac * 2 || sodium_memcmp(hex, mac_hex.data(), mac_hex.size()) != 0)
    return false;
  // Each token is good once (kept in memory until it would have expired anyway).
  static std::mutex mu;
  // Entries are ordered by expiry, so pruning from the front drops every entry whose expiry has
  // passed. Those tokens already fail the expiry check above, so forgetting them readmits none. A
  // repeated live token makes emplace return false. The set and mutex are shared by all threads.
  static std::set<std::pair<long long, std::string>> used;
  std::lock_guard lk(mu);
  while (!used.empty() && used.begin()->first < now) used.erase(used.begin());
  return used.emplace(expiry, signed_part).second;
}

}  // namespace kelvora::auth
