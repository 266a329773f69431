// The topic-authorisation registry: each family is a prefix, the shape of the rest of the
// topic, and the rule deciding for one caller.
#include "realtime/topics.hpp"

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace kelvora::realtime {
namespace {

using access::Caller;
using access::Role;

struct Family {
  std::string_view prefix;
  // Returns the access for the rest of the topic after `prefix`.
  std::function<TopicAccess(std::string_view rest, const Caller&, db::Connection&)> rule;
};

constexpr TopicAccess kReadOnly{true, false};
constexpr TopicAccess kNone{false, false};

bool plain_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char ch : id)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_')) return false;
  return true;
}

// "biz:<business>:<area>" for the areas every member of the business hears.
TopicAccess business_topic(std::string_view rest, const Caller& caller, db::Connection&) {
  auto colon = rest.find(':');
  if (colon == std::string_view::npos) return kNone;
  std::string_view business = rest.substr(0, colon), area = rest.substr(colon + 1);
  if (area != "sales" && area != "catalog" && area != "kitchen") return kNone;
  if (!plain_id(business) || caller.role == Role::anon) return kNone;
  return caller.member_of(std::string(business)) ? kReadOnly : kNone;
}

TopicAccess store_topic(std::string_view store, const Caller& caller, db::Connection& c) {
  if (!plain_id(store) || caller.role != Role::authenticated) return kNone;
  auto rs = c.query("SELECT business_id FROM stores WHERE id = ?", {std::string(store)});
  if (rs.rows.empty() || !std::holds_alternative<std::string>(rs.rows[0][0])) return kNone;
  return caller.member_of(std::get<std::string>(rs.rows[0][0])) ? kReadOnly : kNone;
}

// A user's own topic; staff members and accountants are addressed by their staff account.
TopicAccess user_topic(std::string_view id, const Caller& caller, db::Connection& c) {
  if (!plain_id(id) || caller.role != Role::authenticated) return kNone;
  if (id == caller.user_id) return kReadOnly;
  auto rs = c.query("SELECT 1 FROM staff_accounts WHERE id = ? AND user_id = ? AND is_active",
                    {std::string(id), caller.user_id});
  return rs.rows.empty() ? kNone : kReadOnly;
}

const std::vector<Family>& registry() {
  static const std::vector<Family> r = {
      {"biz:", business_topic},
      {"store:", store_topic},
      {"user:", user_topic},
      {"platform:",
       [](std::string_view rest, const Caller& caller, db::Connection&) {
         if (rest == "flags") return caller.role == Role::anon ? kNone : kReadOnly;
         if (rest == "support_inbox") return caller.platform_operator ? kReadOnly : kNone;
         return kNone;
       }},
  };
  return r;
}

}  // namespace

TopicAccess private_topic_access(std::string_view topic, const Caller& caller,
                                 db::Connection& c) {
  // The service key speaks for the server itself.
  if (caller.role == Role::service) return {true, true};
  for (const auto& f : registry())
    if (topic.substr(0, f.prefix.size()) == f.prefix)
      return f.rule(topic.substr(f.prefix.size()), caller, c);
  return kNone;
}

}  // namespace kelvora::realtime
