// E-mailed codes: sign-up confirmation and password reset, and the password set with a reset
// proof or a staff set-up link. Answers never tell whether an address has an account.
#include "auth/accounts.hpp"
#include "auth/passwords.hpp"
#include "auth/request_helpers.hpp"
#include "functions/args.hpp"

namespace kelvora::functions {
namespace {

using nlohmann::json;

constexpr long long kResetProofSeconds = 600;    // the reset page allows five minutes
constexpr long long kSignupProofSeconds = 3600;  // confirm-user-email after a verified code

std::string email_of(const json& body) {
  std::string e = auth::normalized_email(text_member(body, "email", 320));
  if (!auth::plausible_email(e)) throw FunctionError(400, "Please enter a valid email address.");
  return e;
}

std::optional<std::string> user_by_email(db::Connection& c, const std::string& email,
                                         bool unconfirmed_only) {
  auto rs = c.query("SELECT id, email_confirmed_at FROM auth_users WHERE email = ?", {email});
  if (rs.rows.empty()) return std::nullopt;
  if (unconfirmed_only && !std::holds_alternative<std::nullptr_t>(rs.rows[0][1]))
    return std::nullopt;
  return auth::text(rs.rows[0][0]);
}

// Marks the address confirmed and its profile active.
void confirm(db::Connection& c, const std::string& user) {
  c.exec(
      "UPDATE auth_users SET email_confirmed_at = COALESCE(email_confirmed_at, now()), "
      "confirmation_code_hash = NULL, updated_at = now() WHERE id = ?",
      {user});
  c.exec("UPDATE user_profiles SET is_active = TRUE, updated_at = now() WHERE id = ?", {user});
}

json send_signup_otp(FunctionCall& call) {
  std::string email = email_of(body_object(call));
  call.ctx.db->write([&](db::Connection& c) {
    if (!auth::may_issue_code(c, email, auth::CodePurpose::signup))
      throw FunctionError(
          429, "Too many codes were requested for this address. Please try again later.");
    // Confirmed or unknown addresses get the same answer and no mail.
    auto user = user_by_email(c, email, true);
    std::string code = auth::issue_code(c, email, user, auth::CodePurpose::signup, "signup");
    // The newest code also answers the sign-in service's own verification.
    if (user)
      c.exec(
          "UPDATE auth_users SET confirmation_code_hash = ?, confirmation_sent_at = now() WHERE "
          "id = ?",
          {auth::token_hash(code), *user});
  });
  return json{{"success", true}};
}

json verify_signup_otp(FunctionCall& call) {
  json body = body_object(call);
  std::string email = email_of(body);
  std::string code = text_member(body, "code", 20);
  if (code.size() != 6 || code.find_first_not_of("0123456789") != std::string::npos)
    return json{{"valid", false}, {"error", "OTP must be exactly 6 digits."}};
  json out;
  call.ctx.db->write([&](db::Connection& c) {
    auto check = auth::check_code(c, email, code, auth::CodePurpose::signup);
    if (!check.ok) {
      out = json{{"valid", false}, {"error", check.error}};
      return;
    }
    out = json{{"valid", true}};
    // The code proves the address; the page learns the account id for its follow-up calls.
    if (auto user = user_by_email(c, email, false)) {
      confirm(c, *user);
      out["user_id"] = *user;
    }
  });
  return out;
}

// Needs a code of this address verified within the hour (and, when named, its account).
json confirm_user_email(FunctionCall& call) {
  json body = body_object(call);
  std::string email = email_of(body);
  std::string user_id = text_member(body, "userId", 64);
  call.ctx.db->write([&](db::Connection& c) {
    auto user = user_by_email(c, email, false);
    auto proof = c.query(
        "SELECT 1 FROM auth_email_codes WHERE email = ? AND purpose = 'signup' AND verified_s > "
        "?",
        {email, static_cast<std::int64_t>(auth::now_seconds() - kSignupProofSeconds)});
    // The id is optional (a page reached from a link may not know it); when given it must match.
    if (!user || (!user_id.empty() && *user != user_id) || proof.rows.empty())
      throw FunctionError(400, "Verify the code sent to this address first.");
    confirm(c, *user);
  });
  return json{{"success", true}};
}

json send_otp_email(FunctionCall& call) {
  std::string email = email_of(body_object(call));
  call.ctx.db->write([&](db::Connection& c) {
    if (!auth::may_issue_code(c, email, auth::CodePurpose::password_reset))
      throw FunctionError(429,
                          "You have made too many reset requests. Please try again in an hour.");
    auth::issue_code(c, email, user_by_email(c, email, false), auth::CodePurpose::password_reset,
                     "password_reset");
  });
  return json{{"success", true}};
}

json verify_reset_otp(FunctionCall& call) {
  json body = body_object(call);
  std::string email = email_of(body);
  std::string code = text_member(body, "code", 20);
  json out;
  std::string error;
  call.ctx.db->write([&](db::Connection& c) {
    auto check = auth::check_code(c, email, code, auth::CodePurpose::password_reset);
    auto user = user_by_email(c, email, false);
    if (!check.ok || !user) {
      error = check.ok ? "Invalid or expired code. Please try again." : check.error;
      return;
    }
    c.exec("UPDATE auth_email_codes SET consumed_s = ? WHERE id = ?",
           {static_cast<std::int64_t>(auth::now_seconds()), check.code_id});
    out = json{{"success", true},
               {"token", auth::issue_action_token(c, *user, "password_reset", kResetProofSeconds)}};
  });
  // The attempt counted above is kept: the failure is answered after the commit.
  if (!error.empty()) throw FunctionError(400, error);
  return out;
}

// A new password with proof: a verified reset code's token, or a staff set-up link's token
// ("context": "staff_setup"). The two never stand in for each other.
json update_user_password(FunctionCall& call) {
  json body = body_object(call);
  std::string email = email_of(body);
  std::string token = text_member(body, "reset_token", 200);
  std::string password = text_member(body, "new_password", 600);
  bool setup = text_member(body, "context", 50) == "staff_setup";
  std::string why = auth::password_rule_failure(password, email);
  if (!why.empty()) throw FunctionError(400, why);
  std::string hash = auth::hash_password(password);
  call.ctx.db->write([&](db::Connection& c) {
    auto user = user_by_email(c, email, false);
    auto owner = auth::redeem_action_token(c, token, setup ? "staff_setup" : "password_reset");
    if (!user || !owner || *owner != *user)
      throw FunctionError(400, setup
                                   ? "This setup link is invalid or has expired. Ask your "
                                     "administrator to resend it."
                                   : "Your reset session has expired. Please request a new code.");
    c.exec("UPDATE auth_users SET encrypted_password = ?, updated_at = now() WHERE id = ?",
           {hash, *user});
    // Whoever held the old password is signed out everywhere.
    c.exec("DELETE FROM auth_sessions WHERE user_id = ?", {*user});
    if (setup) {
      confirm(c, *user);
      c.exec(
          "UPDATE staff_accounts SET password_changed = TRUE, updated_at = now() WHERE user_id = ?",
          {*user});
    }
  });
  return json{{"success", true}, {"message", "Password updated successfully."}};
}

}  // namespace

void register_email_codes(Registry& r) {
  r.add("send-signup-otp", Function{send_signup_otp, true});
  r.add("verify-signup-otp", Function{verify_signup_otp, true});
  r.add("confirm-user-email", Function{confirm_user_email, true});
  r.add("send-otp-email", Function{send_otp_email, true});
  r.add("verify-reset-otp", Function{verify_reset_otp, true});
  r.add("update-user-password", Function{update_user_password, true});
}

}  // namespace kelvora::functions
