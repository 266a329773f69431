// The full procedure list and the shared argument helpers.
#include "procedures/registry.hpp"

#include "rest/sql_builder.hpp"

namespace kelvora::procedures {

// Missing or null gives an empty string only when not required; any other type, or a required
// argument that is missing or null, is 400.
std::string text_arg(const json& args, const char* name, bool required) {
  if (args.contains(name) && args[name].is_string()) return args[name].get<std::string>();
  if (!required && (!args.contains(name) || args[name].is_null())) return {};
  throw ProcedureError(400, "22023",
                       std::string("argument ") + name + " is required and must be text");
}

// Missing or null gives nullopt and non-text is 400; overlong text is cut to at most max_len
// bytes, not rejected.
std::optional<std::string> optional_text(const json& args, const char* name, size_t max_len) {
  if (!args.contains(name) || args[name].is_null()) return std::nullopt;
  if (!args[name].is_string())
    throw ProcedureError(400, "22023", std::string("argument ") + name + " must be text");
  std::string s = args[name].get<std::string>();
  if (s.size() > max_len) {
    // Cut on a character boundary so the stored text stays valid UTF-8.
    size_t n = max_len;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
  }
  return s;
}

// Columns the table's schema knows use their schema type; any other column, or every column when
// the table or schema is absent, uses a bare column of that name.
json rows_json(const Call& call, const std::string& table, const db::ResultSet& rs) {
  json out = json::array();
  const db::Table* t = nullptr;
  if (call.schema)
    if (auto it = call.schema->find(table); it != call.schema->end()) t = &it->second;
  for (const auto& r : rs.rows) {
    json obj = json::object();
    for (size_t i = 0; i < rs.columns.size(); ++i) {
      const db::Column* col = t ? t->column(rs.columns[i]) : nullptr;
      db::Column fallback{rs.columns[i]};
      obj[rs.columns[i]] = rest::value_to_json(col ? *col : fallback, r[i]);
    }
    out.push_back(std::move(obj));
  }
  return out;
}

void register_all(Registry& r) {
  register_bug_reports(r);
  register_business_setup(r);
  register_accounts(r);
  register_staff_modules(r);
}

}  // namespace kelvora::procedures
