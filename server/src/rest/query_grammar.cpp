// Parser for the query-string grammar: select lists, filter operators, or/and trees, order.
// Values inside or/and trees may be double-quoted so that commas and parentheses stay data.
#include "rest/query_grammar.hpp"

#include <charconv>
#include <set>

namespace kelvora::rest {
namespace {

const std::set<std::string, std::less<>> kOperators = {"eq",  "neq",  "gt",    "gte", "lt",
                                                       "lte", "like", "ilike", "in",  "is"};

// Splits at commas that are outside parentheses and double quotes.
std::vector<std::string> split_top(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      cur += c;
      // Inside quotes a backslash and the character after it are both copied, so `\"` does not end
      // the quoted run.
      if (c == '\\' && i + 1 < s.size())
        cur += s[++i];
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"')
      quoted = true;
    else if (c == '(')
      ++depth;
    else if (c == ')') {
      // A ')' with no open '(' fails at once, before later commas could be split at a negative
      // depth.
      if (--depth < 0) throw GrammarError("unbalanced parentheses");
    } else if (c == ',' && depth == 0) {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (quoted) throw GrammarError("unterminated double quote");
  if (depth != 0) throw GrammarError("unbalanced parentheses");
  // The last piece is always pushed, so empty input yields one empty string and a trailing comma
  // yields an empty last item; callers either check for empty text first or reject empty items.
  out.push_back(cur);
  return out;
}

// Strips the quotes only when both ends are quotes, and drops each escaping backslash; for example
// `"a\"b"` becomes a"b. A backslash just before the closing quote is kept as it stands.
std::string unquote(std::string_view v) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
  std::string out;
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    if (v[i] == '\\' && i + 2 < v.size())
      out += v[++i];
    else
      out += v[i];
  }
  return out;
}

bool valid_name(std::string_view n) {
  if (n.empty()) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Drops whitespace outside double quotes and keeps it inside them, so `a, "x y"` becomes `a,"x
// y"`.
std::string strip_spaces(std::string_view s) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && std::isspace(static_cast<unsigned char>(c))) continue;
    out += c;
  }
  return out;
}

// The text is `[not.]op.value`, split at the first dot after any `not.`, so the value may hold
// dots: `gt.1.5` gives op gt and value 1.5. Values are unquoted only inside or/and trees, so
// quotes in a top-level filter stay part of the value.
Filter parse_condition(std::string_view column, std::string_view text, bool in_tree) {
  Filter f;
  f.column = std::string(column);
  if (text.rfind("not.", 0) == 0) {
    f.negate = true;
    text.remove_prefix(4);
  }
  auto dot = text.find('.');
  if (dot == std::string_view::npos)
    throw GrammarError("\"" + std::string(text) + "\" is not an operator and value");
  f.op = std::string(text.substr(0, dot));
  if (!kOperators.count(f.op)) throw GrammarError("unknown operator \"" + f.op + "\"");
  std::string_view raw = text.substr(dot + 1);
  // List items are split with split_top and unquoted even at top level: `in.("a,b",c)` gives the
  // values `a,b` and `c`, and `in.()` gives no values.
  if (f.op == "in") {
    if (raw.size() < 2 || raw.front() != '(' || raw.back() != ')')
      throw GrammarError("\"in\" needs a list in parentheses");
    raw = raw.substr(1, raw.size() - 2);
    if (!raw.empty())
      for (auto& item : split_top(raw)) f.values.push_back(unquote(item));
    return f;
  }
  f.value = in_tree ? unquote(raw) : std::string(raw);
  if (f.op == "is") {
    if (f.value != "null" && f.value != "true" && f.value != "false" && f.value != "unknown")
      throw GrammarError("\"is\" takes null, true, false or unknown");
  }
  // Each `*` becomes the SQL wildcard `%`. This runs after unquoting, so quoted stars are
  // converted too.
  if (f.op == "like" || f.op == "ilike")
    for (auto& c : f.value)
      if (c == '*') c = '%';
  return f;
}

// Nesting is bounded so that a crafted query cannot exhaust the stack.
constexpr int kMaxDepth = 16;

// Declared ahead because parse_group and parse_tree_item call each other.
Filter parse_tree_item(std::string_view item, int depth);

// `body` still holds its enclosing parentheses. Depth starts at 0 for the outermost group and
// grows by one per nested group; a group deeper than kMaxDepth is refused.
Filter parse_group(bool negate, std::string_view kind, std::string_view body, int depth) {
  if (depth > kMaxDepth) throw GrammarError("logic trees may be nested at most 16 deep");
  Filter g;
  g.negate = negate;
  // Any kind other than "or" becomes an and-group; the callers pass only "or" or "and".
  g.kind = kind == "or" ? Filter::Kind::or_group : Filter::Kind::and_group;
  if (body.size() < 2 || body.front() != '(' || body.back() != ')')
    throw GrammarError("logic tree must be enclosed in parentheses");
  // An empty group `or()` gives one empty item, which parse_tree_item rejects as not a condition.
  for (auto& item : split_top(body.substr(1, body.size() - 2)))
    g.children.push_back(parse_tree_item(item, depth + 1));
  return g;
}

Filter parse_tree_item(std::string_view item, int depth) {
  bool negate = false;
  std::string_view s = item;
  // `not.` counts as group negation only before `or(` or `and(`; a negated condition takes the
  // form `col.not.op.value` and is handled by parse_condition.
  if (s.rfind("not.", 0) == 0 &&
      (s.substr(4).rfind("or(", 0) == 0 || s.substr(4).rfind("and(", 0) == 0)) {
    negate = true;
    s.remove_prefix(4);
  }
  // substr(2) and substr(3) keep the opening parenthesis, as parse_group expects.
  if (s.rfind("or(", 0) == 0) return parse_group(negate, "or", s.substr(2), depth);
  if (s.rfind("and(", 0) == 0) return parse_group(negate, "and", s.substr(3), depth);
  // For example, `age.gte.18` splits into column age and condition `gte.18`.
  auto dot = s.find('.');
  if (dot == std::string_view::npos)
    throw GrammarError("\"" + std::string(s) + "\" is not a condition");
  return parse_condition(s.substr(0, dot), s.substr(dot + 1), true);
}

}  // namespace

namespace {
std::vector<SelectItem> parse_select_at(std::string_view raw, int depth);
}

std::vector<SelectItem> parse_select(std::string_view raw) {
  return parse_select_at(raw, 0);
}

namespace {
// Each item is `*`, a column, or `[alias:]name[!mod...](children)`. For example,
// `buyer:customers!inner(id,name)` gives alias buyer, name customers, inner set, and the two child
// columns.
std::vector<SelectItem> parse_select_at(std::string_view raw, int depth) {
  if (depth > kMaxDepth) throw GrammarError("embedded resources may be nested at most 16 deep");
  std::string text = strip_spaces(raw);
  std::vector<SelectItem> items;
  if (text.empty()) return items;
  for (auto& part : split_top(text)) {
    SelectItem it;
    std::string_view p = part;
    if (p.empty()) throw GrammarError("empty item in select");
    if (p == "*") {
      it.star = true;
      items.push_back(it);
      continue;
    }
    if (p.find("::") != std::string_view::npos)
      throw GrammarError("casts are not supported in select");
    if (p.rfind("...", 0) == 0) throw GrammarError("spread embedding is not supported");
    // The alias colon is searched only before the first '(', so colons inside the children belong
    // to them.
    auto paren = p.find('(');
    std::string_view head = paren == std::string_view::npos ? p : p.substr(0, paren);
    auto colon = head.find(':');
    if (colon != std::string_view::npos) {
      it.alias = std::string(head.substr(0, colon));
      head = head.substr(colon + 1);
      if (!valid_name(it.alias)) throw GrammarError("invalid alias \"" + it.alias + "\"");
    }
    if (paren != std::string_view::npos) {
      if (p.back() != ')')
        throw GrammarError("embedded resource \"" + std::string(p) + "\" is not closed");
      it.embed = true;
      // The children are the text between the first '(' and the final ')', parsed one level
      // deeper.
      it.children = parse_select_at(p.substr(paren + 1, p.size() - paren - 2), depth + 1);
      auto bang = head.find('!');
      it.name = std::string(head.substr(0, bang));
      // Each `!` modifier is read in turn: "inner" sets inner, "left" changes nothing, and any
      // other word becomes the hint, a later one replacing an earlier one.
      while (bang != std::string_view::npos) {
        auto next = head.find('!', bang + 1);
        std::string mod(head.substr(
            bang + 1, next == std::string_view::npos ? std::string_view::npos : next - bang - 1));
        if (mod == "inner")
          it.inner = true;
        else if (mod != "left")
          it.hint = mod;
        bang = next;
      }
    } else {
      it.name = std::string(head);
    }
    // A plain column containing `!` or any character other than a letter, digit or underscore
    // fails here.
    if (!valid_name(it.name) || (!it.hint.empty() && !valid_name(it.hint)))
      throw GrammarError("\"" + std::string(p) + "\" is not a column or embedded resource");
    items.push_back(std::move(it));
  }
  return items;
}

}  // namespace

Filter parse_filter(std::string_view column, std::string_view text) {
  return parse_condition(column, text, false);
}

Filter parse_logic(std::string_view key, std::string_view text) {
  bool negate = key.rfind("not.", 0) == 0;
  if (negate) key.remove_prefix(4);
  return parse_group(negate, key, strip_spaces(text), 0);
}

// For example, `created_at.desc.nullslast` gives column created_at with desc set and nulls_first
// cleared. When modifiers repeat or conflict, the last one wins.
std::vector<OrderItem> parse_order(std::string_view raw) {
  std::vector<OrderItem> out;
  std::string text = strip_spaces(raw);
  if (text.empty()) return out;
  for (auto& part : split_top(text)) {
    OrderItem o;
    std::string_view p = part;
    auto dot = p.find('.');
    // With no dot, substr(0, npos) takes the whole part as the column.
    o.column = std::string(p.substr(0, dot));
    if (!valid_name(o.column))
      throw GrammarError("\"" + std::string(p) + "\" is not a column to order by");
    while (dot != std::string_view::npos) {
      auto next = p.find('.', dot + 1);
      std::string mod(p.substr(
          dot + 1, next == std::string_view::npos ? std::string_view::npos : next - dot - 1));
      if (mod == "asc")
        o.desc = false;
      else if (mod == "desc")
        o.desc = true;
      else if (mod == "nullsfirst")
        o.nulls_first = true;
      else if (mod == "nullslast")
        o.nulls_first = false;
      else
        throw GrammarError("unknown order modifier \"" + mod + "\"");
      dot = next;
    }
    out.push_back(o);
  }
  return out;
}

std::vector<std::string> parse_column_list(std::string_view raw) {
  std::vector<std::string> out;
  std::string text = strip_spaces(raw);
  if (text.empty()) return out;
  for (auto& c : split_top(text)) {
    // Quoted names are unquoted before the check, so they must still be plain names.
    std::string name = unquote(c);
    if (!valid_name(name)) throw GrammarError("\"" + name + "\" is not a column name");
    out.push_back(name);
  }
  return out;
}

namespace {
// The whole string must parse as a non-negative integer: "10abc", " 5", "+5" and values past the
// range of long long are refused.
long long parse_count(std::string_view key, const std::string& v) {
  long long n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || p != v.data() + v.size() || n < 0)
    throw GrammarError("\"" + std::string(key) + "\" must be a whole number, not \"" + v + "\"");
  return n;
}
}  // namespace

// Parameters are taken in order: a repeated select, order, limit, offset, on_conflict or columns
// replaces the earlier value, while filters accumulate. Other dotted keys such as `items.limit`
// are refused.
Query parse_query(const std::vector<std::pair<std::string, std::string>>& params) {
  Query q;
  for (const auto& [key, value] : params) {
    if (key == "select")
      q.select = parse_select(value);
    else if (key == "order")
      q.order = parse_order(value);
    else if (key == "limit")
      q.limit = parse_count(key, value);
    else if (key == "offset")
      q.offset = parse_count(key, value);
    else if (key == "on_conflict")
      q.on_conflict = parse_column_list(value);
    else if (key == "columns")
      q.columns = parse_column_list(value);
    else if (key == "or" || key == "and" || key == "not.or" || key == "not.and")
      q.filters.push_back(parse_logic(key, value));
    else if (key.find('.') != std::string::npos)
      throw GrammarError("options and filters on embedded resources (\"" + key +
                         "\") are not supported");
    else {
      // Every remaining key is a column filter; for example, `status=eq.paid` filters on status.
      if (!valid_name(key)) throw GrammarError("\"" + key + "\" is not a column name");
      q.filters.push_back(parse_filter(key, value));
    }
  }
  return q;
}

}  // namespace kelvora::rest
