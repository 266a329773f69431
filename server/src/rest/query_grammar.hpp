// The query-string grammar of the table interface parsed into a small tree:
// select items (with embedded resources), filters (with or/and nesting), order, range.
// Parsing only; names are checked against the schema by the SQL builder.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvora::rest {

struct SelectItem {
  std::string name;   // column, or relation name / foreign-key column for an embedding
  std::string alias;  // output key; empty = name
  bool star = false;
  bool embed = false;
  std::string hint;  // "!fk_column"
  bool inner = false;
  std::vector<SelectItem> children;
};

struct Filter {
  enum class Kind { condition, and_group, or_group } kind = Kind::condition;
  bool negate = false;
  std::string column;
  std::string op;                   // eq neq gt gte lt lte like ilike in is
  std::string value;                // for scalar operators
  std::vector<std::string> values;  // for "in"
  std::vector<Filter> children;     // for groups
};

struct OrderItem {
  std::string column;
  bool desc = false;
  std::optional<bool> nulls_first;
};

struct Query {
  std::vector<SelectItem> select;  // empty = "*"
  std::vector<Filter> filters;     // combined with AND
  std::vector<OrderItem> order;
  std::optional<long long> limit;
  long long offset = 0;
  std::vector<std::string> on_conflict;
  std::vector<std::string> columns;
};

// Thrown for syntax errors; the message is shown to the caller.
struct GrammarError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<SelectItem> parse_select(std::string_view text);
Filter parse_filter(std::string_view column, std::string_view text);  // "not.eq.5"
Filter parse_logic(std::string_view key,
                   std::string_view text);  // key "or"/"and"/"not.or", text "(a.eq.1,...)"
std::vector<OrderItem> parse_order(std::string_view text);
std::vector<std::string> parse_column_list(std::string_view text);

Query parse_query(const std::vector<std::pair<std::string, std::string>>& params);

}  // namespace kelvora::rest
