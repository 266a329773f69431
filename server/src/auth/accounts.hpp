// Account rules shared by the sign-in endpoints, procedures and server functions: who may get
// a token, the password rules, e-mailed codes, one-time action tokens, the account settings
// of the data directory and the CAPTCHA check.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db/database.hpp"

namespace kelvora::auth {

// Why an account gets no token: "" (it may), "email_not_confirmed" (address not confirmed or
// profile not active yet) or "inactive" (its staff accounts are all switched off).
std::string account_refusal(db::Connection& c, const std::string& user_id);

// The password rules every password form shows: "" when the password passes, otherwise
// "Password needs: <first failing rule, lower-cased>.".
std::string password_rule_failure(const std::string& password, const std::string& email);

std::string normalized_email(std::string e);
bool plausible_email(const std::string& e);

// E-mailed six-digit codes. A new code replaces the address's earlier ones of that purpose.
enum class CodePurpose { signup, password_reset };
struct CodeLimits {
  long long lifetime_s;
  int per_hour;
};
CodeLimits limits_of(CodePurpose p);
const char* purpose_name(CodePurpose p);

// False when the address has had its hourly share of codes of that purpose.
bool may_issue_code(db::Connection& c, const std::string& email, CodePurpose p);
// Makes a code and, for a known user, puts it in the outbox. Returns the code. Unknown
// addresses still count towards the limit, so the limit reveals nothing about them.
std::string issue_code(db::Connection& c, const std::string& email,
                       const std::optional<std::string>& user_id, CodePurpose p,
                       const std::string& outbox_kind);
// Records the code a sign-up already mailed (the sign-in service's own confirmation code).
void record_code(db::Connection& c, const std::string& email, const std::string& user_id,
                 const std::string& code, CodePurpose p);

struct CodeCheck {
  bool ok = false;
  std::string error;  // the text shown to the person when !ok
  std::string code_id;
};
// Checks `code` against the address's live code of that purpose, counting a wrong attempt.
CodeCheck check_code(db::Connection& c, const std::string& email, const std::string& code,
                     CodePurpose p);
constexpr int kCodeAttempts = 5;

// One-time tokens ("password_reset", "staff_setup"), kept as hashes.
std::string issue_action_token(db::Connection& c, const std::string& user_id,
                               const std::string& purpose, long long lifetime_s);
// The user the token belongs to when it is live and of that purpose; marks it used.
std::optional<std::string> redeem_action_token(db::Connection& c, const std::string& token,
                                               const std::string& purpose);

// <data dir>/auth-settings.json (optional, mode 0600): {"captcha_secret", "public_web_url",
// "google_client_id", "google_client_secret"}.
struct AccountSettings {
  std::string captcha_secret;
  std::string public_web_url;
  std::string google_client_id;
  std::string google_client_secret;
};
AccountSettings load_account_settings(const std::string& data_dir);

// With a CAPTCHA secret, a token is "<expiry seconds>.<nonce>.<hex HMAC-SHA256 of
// 'expiry.nonce' under the secret>", at most ten minutes ahead and good once. Without a
// secret every request passes.
bool captcha_passes(const AccountSettings& s, const std::string& token);

}  // namespace kelvora::auth
