// The table → topic routes of change signals and the per-topic merge of one transaction's rows.
// A later area that adds a signal table adds its rows to kRoutes and nothing else.
#include "realtime/signals.hpp"

#include <algorithm>

namespace kelvora::realtime {
namespace {

enum class Family { store, biz_sales, biz_catalog, biz_kitchen, user, platform_flags };

struct Route {
  std::string_view table;
  Family family;
  std::string_view key_column;  // the column naming the store, business or user ("" for none)
  // For updates: the route fires only when one of these columns was written (or, with
  // `except`, when some column outside them was). Inserts and deletes always fire.
  std::vector<std::string_view> columns = {};
  bool except = false;
  // The column whose value is published instead of the row id ("" for the id).
  std::string_view id_column = {};
};

const std::vector<Route>& routes() {
  static const std::vector<Route> r = {
      // Sales documents, payments and expense receipts: their store and their business.
      {"invoices", Family::store, "store_id"},
      {"invoices", Family::biz_sales, "business_id"},
      {"payments", Family::store, "store_id"},
      {"payments", Family::biz_sales, "business_id"},
      {"receipts", Family::store, "store_id"},
      {"receipts", Family::biz_sales, "business_id"},
      // Product stock is a sales matter; every other product edit is a catalogue one.
      {"products", Family::store, "store_id", {"stock_quantity"}},
      {"products", Family::biz_sales, "business_id", {"stock_quantity"}},
      {"products", Family::biz_catalog, "business_id", {"stock_quantity", "updated_at"}, true},
      {"customers", Family::biz_catalog, "business_id"},
      {"purchase_orders", Family::biz_catalog, "business_id"},
      {"staff_accounts", Family::biz_catalog, "business_id"},
      {"kitchen_orders", Family::biz_kitchen, "business_id"},
      {"notifications", Family::user, "user_id"},
      // An accountant's client list lives on the accountant's own (staff account) topic; the
      // signal names the client businesses whose mapping changed.
      {"ca_client_mappings", Family::user, "ca_staff_id", {}, false, "business_id"},
      {"feature_flags", Family::platform_flags, ""},
  };
  return r;
}

bool fires(const Route& r, const std::vector<std::string>* changed) {
  if (!changed || r.columns.empty()) return true;
  for (const auto& col : *changed) {
    bool listed = std::find(r.columns.begin(), r.columns.end(), col) != r.columns.end();
    if (listed != r.except) return true;
  }
  return false;
}

std::optional<std::string> topic_for(const Route& r, const std::string& key) {
  if (r.family == Family::platform_flags) return "platform:flags";
  if (key.empty()) return std::nullopt;  // no store (or owner): that topic is not concerned
  switch (r.family) {
    case Family::store:
      return "store:" + key;
    case Family::biz_sales:
      return "biz:" + key + ":sales";
    case Family::biz_catalog:
      return "biz:" + key + ":catalog";
    case Family::biz_kitchen:
      return "biz:" + key + ":kitchen";
    case Family::user:
      return "user:" + key;
    default:
      return std::nullopt;
  }
}

}  // namespace

const std::vector<std::string>* signal_columns(std::string_view table) {
  static const auto by_table = [] {
    std::map<std::string, std::vector<std::string>, std::less<>> m;
    for (const auto& r : routes()) {
      auto& cols = m[std::string(r.table)];
      for (auto col : {r.key_column, r.id_column})
        if (!col.empty() && std::find(cols.begin(), cols.end(), col) == cols.end())
          cols.emplace_back(col);
    }
    return m;
  }();
  auto it = by_table.find(table);
  return it == by_table.end() ? nullptr : &it->second;
}

void SignalBatch::add(std::string_view table, const std::optional<std::string>& id,
                      const std::map<std::string, std::string>& fields,
                      const std::vector<std::string>* changed) {
  for (const auto& r : routes()) {
    if (r.table != table || !fires(r, changed)) continue;
    std::string key;
    if (!r.key_column.empty())
      if (auto it = fields.find(std::string(r.key_column)); it != fields.end()) key = it->second;
    auto topic = topic_for(r, key);
    if (!topic) continue;
    TableIds& t = topics_[*topic][std::string(table)];
    std::optional<std::string> named = id;
    if (!r.id_column.empty()) {
      auto it = fields.find(std::string(r.id_column));
      named = it == fields.end() || it->second.empty() ? std::nullopt
                                                       : std::optional<std::string>(it->second);
    }
    if (!named)
      t.unknown = true;
    else if (std::find(t.ids.begin(), t.ids.end(), *named) == t.ids.end())
      t.ids.push_back(*named);
  }
}

std::vector<std::pair<std::string, nlohmann::json>> SignalBatch::payloads() const {
  std::vector<std::pair<std::string, nlohmann::json>> out;
  for (const auto& [topic, tables] : topics_) {
    nlohmann::json t = nlohmann::json::object();
    for (const auto& [name, ids] : tables)
      t[name] = ids.unknown ? nlohmann::json(nullptr) : nlohmann::json(ids.ids);
    out.emplace_back(topic, nlohmann::json{{"tables", std::move(t)}});
  }
  return out;
}

}  // namespace kelvora::realtime
