// SQL text from the parsed query tree; request values only ever travel as parameters.
#include "rest/sql_builder.hpp"

#include <charconv>
#include <cmath>
#include <map>

#include "http/api.hpp"

namespace kelvora::rest {

using nlohmann::json;

// Wraps the name in double quotes and doubles every quote inside it, so a"b becomes "a""b" and a
// request-supplied name can never end the identifier early.
std::string quote_ident(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Returns the schema's own Column, so callers quote c.name rather than the request's text; a name
// the table lacks becomes a 400 with code 42703.
const db::Column& require_column(const db::Table& t, std::string_view name) {
  if (auto* c = t.column(name)) return *c;
  throw http::rest_error(400, "42703",
                         "column " + t.name + "." + std::string(name) + " does not exist");
}

namespace {

// Builds the 400 for text that does not parse as the column's kind; every kind other than boolean
// and integer is reported as numeric, which matches the three kinds that call it.
http::ApiError bad_value(const db::Column& c, const std::string& text) {
  const char* type = c.kind == db::ColumnKind::boolean   ? "boolean"
                     : c.kind == db::ColumnKind::integer ? "integer"
                                                         : "numeric";
  return http::rest_error(
      400, "22P02", std::string("invalid input syntax for type ") + type + ": \"" + text + "\"");
}

}  // namespace

// Converts a request string into the value bound for column c: booleans become integer 1 or 0,
// integers and numbers must parse in full, uuid and timestamp text is format-checked, and every
// other kind passes through unchanged.
db::Value value_from_text(const db::Column& c, const std::string& text) {
  switch (c.kind) {
    case db::ColumnKind::boolean:
      if (text == "true" || text == "t" || text == "1" || text == "yes" || text == "on")
        return std::int64_t{1};
      if (text == "false" || text == "f" || text == "0" || text == "no" || text == "off")
        return std::int64_t{0};
      throw bad_value(c, text);
    case db::ColumnKind::integer: {
      std::int64_t n = 0;
      // from_chars must consume the whole string: for "12abc" p stops at 'a' and the text is
      // refused, and a value beyond the int64 range sets ec and is refused as well.
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec != std::errc() || p != text.data() + text.size()) throw bad_value(c, text);
      return n;
    }
    case db::ColumnKind::number: {
      double d = 0;
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
      // isfinite also refuses inf and nan, which from_chars accepts as valid doubles.
      if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(d))
        throw bad_value(c, text);
      return d;
    }
    case db::ColumnKind::uuid: {
      // Also keeps SQLite from storing digit-only text as a number in these columns.
      bool ok = text.size() == 36;
      std::string lower = text;
      for (size_t i = 0; ok && i < text.size(); ++i) {
        char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        lower[i] = ch;
        ok = (i == 8 || i == 13 || i == 18 || i == 23)
                 ? ch == '-'
                 : std::isxdigit(static_cast<unsigned char>(ch)) != 0;
      }
      if (!ok)
        throw http::rest_error(400, "22P02",
                               "invalid input syntax for type uuid: \"" + text + "\"");
      return lower;
    }
    case db::ColumnKind::timestamp: {
      // Only the leading YYYY-MM-DD shape is checked; size >= 10 is tested first so the digit loop
      // never reads past the end, and anything after position 9 is kept as given.
      bool ok = text.size() >= 10 && text[4] == '-' && text[7] == '-';
      for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        ok = ok && std::isdigit(static_cast<unsigned char>(text[i]));
      if (!ok)
        throw http::rest_error(
            400, "22P02",
            "invalid input syntax for type timestamp with time zone: \"" + text + "\"");
      return text;
    }
    default:
      return text;
  }
}

// Converts a JSON body value for column c: null stays null, JSON columns store the serialized
// value whatever its type, and booleans become 1/0 for boolean and integer columns but
// "true"/"false" text otherwise.
db::Value value_from_json(const db::Column& c, const json& v) {
  if (v.is_null()) return nullptr;
  if (c.kind == db::ColumnKind::json) return v.dump();
  if (v.is_boolean()) {
    if (c.kind == db::ColumnKind::boolean || c.kind == db::ColumnKind::integer)
      return std::int64_t{v.get<bool>() ? 1 : 0};
    return std::string(v.get<bool>() ? "true" : "false");
  }
  // Numbers sent to uuid or timestamp columns go through the text checks on their JSON form, so
  // 123 fails the uuid length test instead of being stored as a number.
  if ((v.is_number() || v.is_boolean()) &&
      (c.kind == db::ColumnKind::uuid || c.kind == db::ColumnKind::timestamp))
    return value_from_text(c, v.dump());
  if (v.is_number_integer()) {
    // Text columns keep numbers as their JSON text, e.g. 42 is stored as "42".
    if (c.kind == db::ColumnKind::text) return v.dump();
    return v.get<std::int64_t>();
  }
  if (v.is_number()) {
    if (c.kind == db::ColumnKind::text) return v.dump();
    // A fractional number such as 1.5 sent to an integer column is refused rather than truncated.
    if (c.kind == db::ColumnKind::integer) throw bad_value(c, v.dump());
    return v.get<double>();
  }
  if (v.is_string()) return value_from_text(c, v.get<std::string>());
  // Reached for arrays and objects sent to any column that is not a JSON column.
  throw http::rest_error(
      400, "22P02", "column " + c.name + " does not take a JSON " + std::string(v.type_name()));
}

// Maps a stored value to JSON by the column's declared kind rather than by its storage type:
// boolean columns give true/false, JSON columns are parsed again, and numbers held in text-like
// columns come back as strings.
json value_to_json(const db::Column& c, const db::Value& v) {
  if (std::holds_alternative<std::nullptr_t>(v)) return nullptr;
  switch (c.kind) {
    case db::ColumnKind::boolean:
      if (auto* n = std::get_if<std::int64_t>(&v)) return *n != 0;
      // Among strings only "true" reads as true; any other text gives false.
      return std::get_if<std::string>(&v) && *std::get_if<std::string>(&v) == "true";
    case db::ColumnKind::json:
      if (auto* s = std::get_if<std::string>(&v)) {
        auto j = json::parse(*s, nullptr, false);
        // Stored text that does not parse as JSON is returned as a JSON string instead of failing
        // the whole response.
        return j.is_discarded() ? json(*s) : j;
      }
      break;
    case db::ColumnKind::text:
    case db::ColumnKind::uuid:
    case db::ColumnKind::timestamp:
      if (auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
      // A double is rendered with JSON's own number formatting, e.g. 1.5 becomes "1.5".
      if (auto* d = std::get_if<double>(&v)) return json(*d).dump();
      break;
    default:
      break;
  }
  // Every other case keeps the value's storage type.
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (auto* d = std::get_if<double>(&v)) return *d;
  return std::get<std::string>(v);
}

namespace {

// Appends one filter to out as a parenthesised fragment, optionally prefixed with NOT, recursing
// into groups; each value is pushed to out.params in the same order as its ? mark.
void build_filter(const db::Table& t, const Filter& f, Sql& out) {
  if (f.negate) out.text += "NOT ";
  out.text += "(";
  if (f.kind != Filter::Kind::condition) {
    // An empty AND group is true and an empty OR group is false, so "and=()" matches every row and
    // "or=()" matches none.
    if (f.children.empty()) out.text += f.kind == Filter::Kind::and_group ? "1 = 1" : "1 = 0";
    for (size_t i = 0; i < f.children.size(); ++i) {
      if (i) out.text += f.kind == Filter::Kind::and_group ? " AND " : " OR ";
      build_filter(t, f.children[i], out);
    }
    out.text += ")";
    return;
  }
  // An unknown column throws here, so only schema names reach the SQL, each qualified with the
  // table name.
  const db::Column& c = require_column(t, f.column);
  std::string col = quote_ident(t.name) + "." + quote_ident(c.name);
  static const std::map<std::string, std::string> cmp = {
      {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
  if (auto it = cmp.find(f.op); it != cmp.end()) {
    out.text += col + " " + it->second + " ?";
    out.params.push_back(value_from_text(c, f.value));
  } else if (f.op == "like") {
    // The pattern is bound as plain text without conversion by column kind, and a backslash
    // escapes % and _.
    out.text += col + " LIKE ? ESCAPE '\\'";
    out.params.emplace_back(f.value);
  } else if (f.op == "ilike") {
    out.text += "lower(" + col + ") LIKE lower(?) ESCAPE '\\'";
    out.params.emplace_back(f.value);
  } else if (f.op == "in") {
    // "in" with an empty list matches nothing instead of writing an invalid "IN ()".
    if (f.values.empty())
      out.text += "1 = 0";
    else {
      out.text += col + " IN (";
      for (size_t i = 0; i < f.values.size(); ++i) {
        out.text += i ? ", ?" : "?";
        out.params.push_back(value_from_text(c, f.values[i]));
      }
      out.text += ")";
    }
  } else if (f.op == "is") {
    // "is" binds no parameter: null and unknown give IS NULL, "true" gives IS TRUE, and any other
    // value gives IS FALSE.
    if (f.value == "null" || f.value == "unknown")
      out.text += col + " IS NULL";
    else
      out.text += col + (f.value == "true" ? " IS TRUE" : " IS FALSE");
  }
  out.text += ")";
}

}  // namespace

// Joins the top-level filters with AND, each in its own parentheses, so an OR group cannot absorb
// its neighbours; two filters give "(a = ?) AND (b = ?)" with two params.
Sql build_where(const db::Table& t, const std::vector<Filter>& filters) {
  Sql out;
  // Returns "1 = 1" so callers can always write "... AND " before the result.
  if (filters.empty()) return {"1 = 1", {}};
  for (size_t i = 0; i < filters.size(); ++i) {
    if (i) out.text += " AND ";
    build_filter(t, filters[i], out);
  }
  return out;
}

// Returns the ORDER BY clause with a leading space, or an empty string when there are no items and
// the table has no primary key.
std::string build_order(const db::Table& t, const std::vector<OrderItem>& order) {
  std::string s;
  bool has_pk = false;
  for (const auto& o : order) {
    const auto& c = require_column(t, o.column);
    if (c.name == t.primary_key) has_pk = true;
    // Without an explicit nulls setting, ascending puts NULLs last and descending puts them first,
    // e.g. order=x.desc gives DESC NULLS FIRST.
    bool nulls_first = o.nulls_first.value_or(o.desc);  // the PostgreSQL default, made explicit
    s += s.empty() ? " ORDER BY " : ", ";
    s += quote_ident(t.name) + "." + quote_ident(c.name) + (o.desc ? " DESC" : " ASC") +
         (nulls_first ? " NULLS FIRST" : " NULLS LAST");
  }
  // The primary key is appended as a final tie-breaker unless the request already ordered by it,
  // so rows with equal sort values keep one order across LIMIT/OFFSET pages.
  if (!has_pk && !t.primary_key.empty()) {
    s += s.empty() ? " ORDER BY " : ", ";
    s += quote_ident(t.name) + "." + quote_ident(t.primary_key) + " ASC";
  }
  return s;
}

}  // namespace kelvora::rest
