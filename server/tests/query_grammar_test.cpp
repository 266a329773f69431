// The query-string grammar: the forms the client library produces, and the errors.
#include "rest/query_grammar.hpp"

#include <gtest/gtest.h>

using namespace kelvora::rest;

TEST(QueryGrammar, SelectWithAliasesAndNestedEmbeddings) {
  // This yields five items: a plain id and name, an alias owner for created_by, an embedding
  // admin_users through user_id with two columns, and stores with hint business_id, the inner flag
  // and a nested staff_accounts(*).
  auto items = parse_select(
      "id, name,owner:created_by, "
      "admin_users:user_id(full_name,email),stores!business_id!inner(id,staff_accounts(*))");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[2].alias, "owner");
  EXPECT_EQ(items[2].name, "created_by");
  EXPECT_TRUE(items[3].embed);
  EXPECT_EQ(items[3].alias, "admin_users");
  EXPECT_EQ(items[3].name, "user_id");
  EXPECT_EQ(items[3].children.size(), 2u);
  EXPECT_EQ(items[4].hint, "business_id");
  EXPECT_TRUE(items[4].inner);
  ASSERT_EQ(items[4].children.size(), 2u);
  EXPECT_TRUE(items[4].children[1].children[0].star);
}

TEST(QueryGrammar, LogicTreesKeepQuotedTextAsData) {
  // The quoted value holds a comma, an apostrophe and parentheses that would otherwise split or
  // nest the list. The quotes are removed and the rest is kept as one value.
  Filter f = parse_logic(
      "or", "(name.ilike.\"%o'b, (x)%\",and(code.eq.A,is_active.not.is.true),id.in.(\"a,b\",c))");
  ASSERT_EQ(f.children.size(), 3u);
  EXPECT_EQ(f.kind, Filter::Kind::or_group);
  EXPECT_EQ(f.children[0].op, "ilike");
  EXPECT_EQ(f.children[0].value, "%o'b, (x)%");
  EXPECT_EQ(f.children[1].kind, Filter::Kind::and_group);
  EXPECT_TRUE(f.children[1].children[1].negate);
  // An in-list splits on commas outside quotes only, so "a,b" stays a single value.
  EXPECT_EQ(f.children[2].values, (std::vector<std::string>{"a,b", "c"}));
}

TEST(QueryGrammar, ParsesQueryParameters) {
  Query q = parse_query({{"select", "id"},
                         {"name", "not.like.a*b"},
                         {"order", "name.desc.nullslast,id"},
                         {"limit", "10"},
                         {"offset", "20"},
                         {"on_conflict", "business_id,staff_code"}});
  ASSERT_EQ(q.filters.size(), 1u);
  EXPECT_TRUE(q.filters[0].negate);
  // In not.like.a*b, the "not" sets negate and the * becomes the SQL wildcard %, giving a%b.
  EXPECT_EQ(q.filters[0].value, "a%b");
  ASSERT_EQ(q.order.size(), 2u);
  EXPECT_TRUE(q.order[0].desc);
  // "nullslast" sets nulls_first to false, and the bare "id" becomes a second order entry.
  EXPECT_EQ(q.order[0].nulls_first, false);
  EXPECT_EQ(*q.limit, 10);
  EXPECT_EQ(q.offset, 20);
  EXPECT_EQ(q.on_conflict.size(), 2u);
}

TEST(QueryGrammar, RejectsMalformedInput) {
  // Every case must raise GrammarError: missing values, unknown operators or keywords, unbalanced
  // or unterminated text, names carrying punctuation or casts, a negative limit, and a dotted
  // filter name.
  const std::vector<std::pair<std::string, std::string>> cases[] = {
      {{"name", "eq"}},                 // no value
      {{"name", "contains.x"}},         // unknown operator
      {{"or", "(a.eq.1"}},              // unbalanced
      {{"or", "(a.eq.\"x)"}},           // unterminated quote
      {{"select", "id;drop table x"}},  // not a name
      {{"select", "id::text"}},         // casts
      {{"order", "name.sideways"}},
      {{"order", "name;delete"}},
      {{"limit", "-1"}},
      {{"on_conflict", "id) do nothing; --"}},
      {{"stores.name", "eq.x"}},
      {{"name", "is.maybe"}},
  };
  for (const auto& c : cases)
    EXPECT_THROW(parse_query(c), GrammarError) << c[0].first << "=" << c[0].second;
}

TEST(QueryGrammar, NestingIsBounded) {
  // This builds nested groups: for example, nested(2, "or", "a.eq.1") gives "or(or(a.eq.1))".
  auto nested = [](int depth, const std::string& open, const std::string& leaf) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open + "(";
    s += leaf;
    for (int i = 0; i < depth; ++i) s += ")";
    return s;
  };
  // A depth of 15 parses and a depth of 100000 must fail with GrammarError, so a nesting bound
  // lies between the two, in both logic trees and select lists.
  EXPECT_NO_THROW(parse_logic("or", "(" + nested(15, "or", "a.eq.1") + ")"));
  EXPECT_THROW(parse_logic("or", "(" + nested(100000, "or", "a.eq.1") + ")"), GrammarError);
  EXPECT_NO_THROW(parse_select(nested(15, "t", "id")));
  EXPECT_THROW(parse_select(nested(100000, "t", "id")), GrammarError);
}
