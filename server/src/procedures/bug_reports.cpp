// upsert_bug_report: one row per fingerprint, counting occurrences; texts cut to their limits.
// Anyone may report (reports arrive before sign-in too); only platform operators read them.
#include "procedures/registry.hpp"

namespace kelvora::procedures {
namespace {

db::Value opt(const std::optional<std::string>& s) {
  return s ? db::Value(*s) : db::Value(nullptr);
}

json upsert_bug_report(Call& call) {
  const json& a = call.args;
  auto fingerprint = optional_text(a, "p_fingerprint", 1000);
  if (!fingerprint || fingerprint->empty() || fingerprint->size() > 64)
    throw ProcedureError(400, "22023", "p_fingerprint is required (at most 64 characters)");
  // The user and business recorded are the caller's own, never taken on trust.
  db::Value user =
      call.caller.user_id.empty() ? db::Value(nullptr) : db::Value(call.caller.user_id);
  db::Value business = nullptr;
  if (auto b = optional_text(a, "p_business_id", 64); b && call.caller.member_of(*b)) business = *b;
  auto rs = call.db.query(
      "INSERT INTO bug_reports (fingerprint, error_message, error_stack, error_type, "
      "component_stack, page_url,"
      " page_path, user_agent, session_id, user_id, business_id)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
      " ON CONFLICT (fingerprint) DO UPDATE SET occurrence_count = bug_reports.occurrence_count + "
      "1,"
      " last_seen_at = now(), error_message = excluded.error_message, page_url = excluded.page_url,"
      " page_path = excluded.page_path"
      " RETURNING id, occurrence_count",
      {*fingerprint, opt(optional_text(a, "p_error_message", 2000)),
       opt(optional_text(a, "p_error_stack", 5000)), opt(optional_text(a, "p_error_type", 100)),
       opt(optional_text(a, "p_component_stack", 3000)), opt(optional_text(a, "p_page_url", 2000)),
       opt(optional_text(a, "p_page_path", 1000)), opt(optional_text(a, "p_user_agent", 300)),
       opt(optional_text(a, "p_session_id", 200)), user, business});
  return json{{"id", std::get<std::string>(rs.rows[0][0])},
              {"occurrence_count", std::get<std::int64_t>(rs.rows[0][1])}};
}

}  // namespace

void register_bug_reports(Registry& r) {
  r.add("upsert_bug_report", {upsert_bug_report, false});
}

}  // namespace kelvora::procedures
