// Referral programme: a visit through a referral link, and the business it brought in.
#include "auth/request_helpers.hpp"
#include "functions/args.hpp"

namespace kelvora::functions {
namespace {

using nlohmann::json;

// Yields the affiliate id only while its row is active; an empty code returns before any query,
// and if several rows match, the first one returned is used.
std::optional<std::string> active_affiliate(db::Connection& c, const std::string& code) {
  if (code.empty()) return std::nullopt;
  auto rs =
      c.query("SELECT id FROM affiliates WHERE referral_code = ? AND status = 'active'", {code});
  if (rs.rows.empty()) return std::nullopt;
  return auth::text(rs.rows[0][0]);
}

// An optional text member as a database value: missing or non-text gives SQL null, and text longer
// than 500 bytes is shortened instead of refused.
db::Value cut(const json& body, const char* name) {
  if (!body.contains(name) || !body[name].is_string()) return nullptr;
  std::string s = body[name].get<std::string>();
  if (s.size() > 500) {
    size_t n = 500;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
  }
  return s;
}

// An unknown or inactive code writes nothing and still answers success, with recorded false. Only
// a code longer than 100 bytes is refused, with a 400.
json record_click(FunctionCall& call) {
  json body = body_object(call);
  std::string code = text_member(body, "referral_code", 100);
  bool recorded = false;
  call.ctx.db->write([&](db::Connection& c) {
    auto affiliate = active_affiliate(c, code);
    if (!affiliate) return;
    c.exec(
        "INSERT INTO affiliate_clicks (affiliate_id, campaign_slug, user_agent, landing_page) "
        "VALUES (?, ?, ?, ?)",
        {*affiliate, cut(body, "campaign_slug"), cut(body, "user_agent"),
         cut(body, "landing_page")});
    recorded = true;
  });
  return json{{"success", true}, {"recorded", recorded}};
}

// Once per business, by its owner.
json attribute_referral(FunctionCall& call) {
  require_signed_in(call);
  json body = body_object(call);
  std::string business = text_member(body, "business_id", 64);
  std::string code = text_member(body, "referral_code", 100);
  // The same 403 text covers both a missing business id and a business the caller does not own.
  if (business.empty() || !call.caller.owns(business))
    throw FunctionError(403, "Business not found.");
  call.ctx.db->write([&](db::Connection& c) {
    auto affiliate = active_affiliate(c, code);
    if (!affiliate) throw FunctionError(404, "Unknown referral code.");
    // With the conflict on business_id ignored, the first referral recorded for a business stays
    // and later ones are dropped silently, yet each still answers success.
    c.exec(
        "INSERT INTO affiliate_referrals (affiliate_id, referral_code, referred_email, "
        "business_id, status) VALUES (?, ?, ?, ?, 'signed_up') ON CONFLICT (business_id) DO "
        "NOTHING",
        {*affiliate, code, call.caller.email, business});
  });
  return json{{"success", true}};
}

}  // namespace

// Neither function is flagged as taking secrets, so handle_functions applies no per-caller limit
// to them.
void register_affiliates(Registry& r) {
  r.add("record-affiliate-click", Function{record_click});
  r.add("attribute-referral", Function{attribute_referral});
}

}  // namespace kelvora::functions
