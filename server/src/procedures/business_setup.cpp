// The business record's procedures: seed_business_defaults gives a new business what every
// screen expects to find (a sellable main store and a security policy; idempotent, owners
// only; later areas add their seeds here), save_business_hardware merges the hardware settings
// in one statement, and get_business_tax_settings answers the tax fields a client banner shows.
#include <regex>

#include "procedures/registry.hpp"

namespace kelvora::procedures {
namespace {

void require_user(const Call& call) {
  if (call.caller.role == access::Role::anon) throw ProcedureError(401, "42501", "sign in first");
}

bool business_exists(Call& call, const std::string& business) {
  return !call.db.query("SELECT 1 FROM businesses WHERE id = ?", {business}).rows.empty();
}

json seed_business_defaults(Call& call) {
  require_user(call);
  std::string business = text_arg(call.args, "p_business_id");
  if (!call.caller.owns(business))
    throw ProcedureError(403, "42501", "only the owner of the business can set it up");
  if (!business_exists(call, business)) throw ProcedureError(400, "P0002", "business not found");
  // Writes run one at a time, so the checks below cannot race a second call.
  json created = json::array();
  if (call.db.query("SELECT 1 FROM stores WHERE business_id = ?", {business}).rows.empty()) {
    call.db.exec(
        "INSERT INTO stores (business_id, name, code, store_type, is_active, is_sellable) VALUES "
        "(?, 'Main Store', 'MS', 'retail', TRUE, TRUE)",
        {business});
    created.push_back("stores");
  }
  if (!call.db
           .query(
               "INSERT INTO security_policies (business_id) VALUES (?) ON CONFLICT (business_id) "
               "DO NOTHING RETURNING id",
               {business})
           .rows.empty())
    created.push_back("security_policies");
  return json{{"success", true}, {"created", created}};
}

// Keys of the hardware object are plain names: they become JSON paths in the statement.
const std::regex& hardware_key() {
  static const std::regex re("^[A-Za-z0-9_]{1,64}$");
  return re;
}

// settings.hardware = (settings.hardware when it is an object, else {}) with the given keys
// replaced; every other key of settings is kept. One statement, so two saves (or a save and
// another settings edit) never undo each other.
json save_business_hardware(Call& call) {
  require_user(call);
  std::string business = text_arg(call.args, "p_business_id");
  if (!call.caller.manages(business))
    throw ProcedureError(403, "42501",
                         "only the owner or a manager of the business can change its hardware");
  const json& patch = call.args.contains("p_hardware") ? call.args["p_hardware"] : json(nullptr);
  if (!patch.is_object())
    throw ProcedureError(400, "22023", "p_hardware must be an object of hardware settings");
  if (patch.size() > 32 || patch.dump().size() > 8192)
    throw ProcedureError(400, "22023", "p_hardware is too large");
  std::string hardware =
      "CASE WHEN json_valid(settings) AND json_type(settings, '$.hardware') = 'object' THEN "
      "json_extract(settings, '$.hardware') ELSE '{}' END";
  std::vector<db::Value> params;
  if (!patch.empty()) {
    std::string sets;
    for (auto& [k, v] : patch.items()) {
      if (!std::regex_match(k, hardware_key()))
        throw ProcedureError(400, "22023", "\"" + k + "\" is not a hardware setting name");
      sets += ", '$.\"" + k + "\"', json(?)";
      params.emplace_back(v.dump());
    }
    hardware = "json_set(" + hardware + sets + ")";
  }
  params.emplace_back(business);
  auto rs = call.db.query(
      "UPDATE businesses SET settings = json_set(CASE WHEN json_valid(settings) AND "
      "json_type(settings) = 'object' THEN settings ELSE '{}' END, '$.hardware', json(" +
          hardware +
          ")), updated_at = now() WHERE id = ? RETURNING json_extract(settings, '$.hardware')",
      params);
  if (rs.rows.empty()) throw ProcedureError(400, "P0002", "business not found");
  auto* text = std::get_if<std::string>(&rs.rows[0][0]);
  json out = text ? json::parse(*text, nullptr, false) : json::object();
  return out.is_object() ? out : json::object();
}

json get_business_tax_settings(Call& call) {
  require_user(call);
  std::string business = text_arg(call.args, "p_business_id");
  if (!call.caller.member_of(business))
    throw ProcedureError(403, "42501", "business " + business + " is not one of yours");
  auto rows = rows_json(call, "businesses",
                        call.db.query("SELECT tax_system, tax_id, country, default_tax_rate, "
                                      "tax_inclusive, business_registration_number FROM "
                                      "businesses WHERE id = ?",
                                      {business}));
  if (rows.empty()) throw ProcedureError(400, "P0002", "business not found");
  return rows;
}

}  // namespace

void register_business_setup(Registry& r) {
  r.add("seed_business_defaults", {seed_business_defaults, false});
  r.add("save_business_hardware", {save_business_hardware, false});
  r.add("get_business_tax_settings", {get_business_tax_settings, true});
}

}  // namespace kelvora::procedures
