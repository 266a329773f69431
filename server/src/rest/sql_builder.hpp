// The one place that turns request data into SQL: identifiers checked against the schema
// and quoted, every value a bound parameter converted to the column's kind.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "rest/query_grammar.hpp"

namespace kelvora::rest {

struct Sql {
  std::string text;
  std::vector<db::Value> params;
  void append(const Sql& other) {
    text += other.text;
    params.insert(params.end(), other.params.begin(), other.params.end());
  }
};

std::string quote_ident(std::string_view name);

// Throws http::ApiError 400 for a column the table does not have.
const db::Column& require_column(const db::Table& t, std::string_view name);

db::Value value_from_text(const db::Column& c, const std::string& text);
db::Value value_from_json(const db::Column& c, const nlohmann::json& v);
nlohmann::json value_to_json(const db::Column& c, const db::Value& v);

// "(cond) AND (cond) ..." over the filter list; "1 = 1" when there is none.
Sql build_where(const db::Table& t, const std::vector<Filter>& filters);
// " ORDER BY ..." always ending with the primary key so that pages are stable.
std::string build_order(const db::Table& t, const std::vector<OrderItem>& order);

}  // namespace kelvora::rest
