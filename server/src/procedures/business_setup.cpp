// seed_business_defaults: gives a new business what every screen expects to find (today a
// main store). Idempotent; only the business's owner may run it. Later areas add their seeds here.
#include "procedures/registry.hpp"

namespace kelvora::procedures {
namespace {

json seed_business_defaults(Call& call) {
  if (call.caller.role == access::Role::anon)
    throw ProcedureError(401, "42501", "sign in to set up a business");
  std::string business = text_arg(call.args, "p_business_id");
  if (!call.caller.owns(business))
    throw ProcedureError(403, "42501", "only the owner of the business can set it up");
  if (call.db.query("SELECT 1 FROM businesses WHERE id = ?", {business}).rows.empty())
    throw ProcedureError(400, "P0002", "business not found");
  json created = json::array();
  if (call.db.query("SELECT 1 FROM stores WHERE business_id = ?", {business}).rows.empty()) {
    call.db.exec(
        "INSERT INTO stores (business_id, name, code, store_type) VALUES (?, 'Main Store', 'MS', "
        "'retail')",
        {business});
    created.push_back("stores");
  }
  return json{{"success", true}, {"created", created}};
}

}  // namespace

void register_business_setup(Registry& r) {
  r.add("seed_business_defaults", {seed_business_defaults, false});
}

}  // namespace kelvora::procedures
