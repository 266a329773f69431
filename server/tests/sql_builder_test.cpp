// SQL text and bound values from filters; values never appear in the text.
#include "rest/sql_builder.hpp"

#include <gtest/gtest.h>

#include "http/api.hpp"

using namespace kelvora;
using namespace kelvora::rest;

namespace {
// A hand-made table description, so no database is needed. Only id sets the three trailing flags;
// the other columns keep their defaults.
db::Table stores() {
  db::Table t;
  t.name = "stores";
  t.primary_key = "id";
  t.columns = {
      {"id", db::ColumnKind::text, true, true, true}, {"name", db::ColumnKind::text},
      {"is_active", db::ColumnKind::boolean},         {"sort_order", db::ColumnKind::integer},
      {"business_id", db::ColumnKind::uuid},          {"created_at", db::ColumnKind::timestamp}};
  return t;
}
}  // namespace

TEST(SqlBuilder, FiltersBecomePlaceholders) {
  auto t = stores();
  // An injection-shaped eq value, an or-group of two conditions and an is-filter. Each top-level
  // filter becomes one parenthesised term, and the terms are joined by AND.
  auto q = parse_query({{"name", "eq.x'); DROP TABLE stores; --"},
                        {"or", "(name.ilike.*a*,sort_order.gt.3)"},
                        {"is_active", "is.true"}});
  Sql s = build_where(t, q.filters);
  EXPECT_EQ(
      s.text,
      "(\"stores\".\"name\" = ?) AND ((lower(\"stores\".\"name\") LIKE lower(?) ESCAPE '\\') OR "
      "(\"stores\".\"sort_order\" > ?)) AND (\"stores\".\"is_active\" IS TRUE)");
  // Three parameters: the eq string, the LIKE pattern and the integer. is.true is written as a
  // literal IS TRUE and binds nothing.
  ASSERT_EQ(s.params.size(), 3u);
  EXPECT_EQ(std::get<std::string>(s.params[0]), "x'); DROP TABLE stores; --");
  // The * wildcards of ilike become %, and both sides are lowered instead of using a
  // case-insensitive operator.
  EXPECT_EQ(std::get<std::string>(s.params[1]), "%a%");
  // sort_order is an integer column, so "3" is bound as int64 rather than as text.
  EXPECT_EQ(std::get<std::int64_t>(s.params[2]), 3);
}

TEST(SqlBuilder, UnknownColumnsAndBadValuesAre400) {
  auto t = stores();
  // Every case must throw ApiError with status 400. The cases are an unknown column, text for an
  // integer, a non-boolean, a uuid column given digits, a partial timestamp and an unknown column
  // inside or.
  const std::vector<std::pair<std::string, std::string>> cases[] = {
      {{"nope", "eq.1"}},
      {{"sort_order", "eq.abc"}},
      {{"is_active", "eq.maybe"}},
      {{"business_id", "eq.00123"}},  // SQLite would store it as the number 123
      {{"created_at", "gt.2024"}},
      {{"or", "(nope.eq.1)"}}};
  for (const auto& c : cases) {
    try {
      build_where(t, parse_query(c).filters);
      // Reached only when build_where accepted the filter.
      ADD_FAILURE() << c[0].first << "=" << c[0].second;
    } catch (const http::ApiError& e) {
      EXPECT_EQ(e.status, 400);
    }
  }
  // Ordering by an unknown column is refused as well.
  EXPECT_THROW(build_order(t, parse_order("nope")), http::ApiError);
}

TEST(SqlBuilder, OrderMakesNullsExplicitAndEndsOnTheKey) {
  auto t = stores();
  // Descending gives NULLS FIRST and ascending, the default, gives NULLS LAST. The primary key is
  // appended ascending as a final tie-breaker.
  EXPECT_EQ(build_order(t, parse_order("name.desc,sort_order")),
            " ORDER BY \"stores\".\"name\" DESC NULLS FIRST, \"stores\".\"sort_order\" ASC NULLS "
            "LAST, \"stores\".\"id\" ASC");
  // An order that already ends on the key does not get it appended a second time.
  EXPECT_EQ(build_order(t, parse_order("id.desc")), " ORDER BY \"stores\".\"id\" DESC NULLS FIRST");
}
