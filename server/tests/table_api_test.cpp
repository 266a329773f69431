// The router and table interface in process, on a real database in a temporary directory:
// embedding, counts, single-object answers, and the business boundary for every verb.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app.hpp"
#include "auth/jwt.hpp"
#include "http/router.hpp"

using namespace kelvora;
using nlohmann::json;

namespace {

// Two owners, each with a business, a store and a staff member.
const std::string kUserA = "00000000-0000-4000-8000-0000000000a1",
                  kUserB = "00000000-0000-4000-8000-0000000000b1";
const std::string kBizA = "00000000-0000-4000-8000-0000000000a2",
                  kBizB = "00000000-0000-4000-8000-0000000000b2";
const std::string kStoreA = "00000000-0000-4000-8000-0000000000a3",
                  kStoreB = "00000000-0000-4000-8000-0000000000b3";

// Each test opens a fresh database in its own directory and builds requests in process; they go
// straight to Router::handle with no socket.
class TableApi : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps every test and every concurrent run on its own database.
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvora-api-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers of an earlier run first, so the seed inserts start from an empty store.
    std::filesystem::remove_all(dir_);
    ctx_ = open_context(dir_.string());
    router_ =
        std::make_unique<http::Router>(*ctx_, std::vector<std::string>{"http://app.test"}, "");
    // Seeding writes through the database directly, bypassing the business checks that the tests
    // then exercise through the router.
    ctx_->db->write([&](db::Connection& c) {
      for (auto [user, biz, store, name] : {std::tuple{kUserA, kBizA, kStoreA, "Shop A"},
                                            std::tuple{kUserB, kBizB, kStoreB, "Shop B"}}) {
        // The user is stored as created_by, which these tests rely on to give that user access to
        // the business.
        c.exec("INSERT INTO businesses (id, name, created_by) VALUES (?, ?, ?)", {biz, name, user});
        c.exec("INSERT INTO stores (id, business_id, name) VALUES (?, ?, 'Main')", {store, biz});
        c.exec(
            "INSERT INTO staff_accounts (business_id, store_id, staff_code, staff_name)"
            " VALUES (?, ?, 'S1', 'Ann')",
            {biz, store});
        // One audit row per business, so audit_logs has a row for the other owner's read to miss.
        c.exec("INSERT INTO audit_logs (business_id, action) VALUES (?, 'login')", {biz});
      }
    });
  }
  void TearDown() override {
    // The router was built from the context, so it is released first, and both are released before
    // the directory is removed.
    router_.reset();
    ctx_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Signs a token that the router accepts as a sign-in. It carries the user as sub, role
  // authenticated and an expiry ten minutes ahead, and uses the context's own JWT secret.
  std::string token(const std::string& user) {
    long long now = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return auth::sign_jwt({{"sub", user}, {"role", "authenticated"}, {"exp", now + 600}},
                          ctx_->keys.jwt_secret());
  }

  // Splits a target such as /rest/v1/stores?a=1 into a path and query pairs; values are not
  // percent-decoded. A pair with no = gets the whole pair as both name and value, because npos + 1
  // wraps to 0.
  http::ApiResponse call(const std::string& method, const std::string& target,
                         const std::string& user, const std::string& body = "",
                         std::map<std::string, std::string> headers = {}) {
    http::ApiRequest r;
    r.method = method;
    auto q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) {
      std::string rest = target.substr(q + 1);
      size_t start = 0;
      // For "a=1&b=2": the first pair ends at the & at index 3 and the next starts at 4; the last
      // pair runs to the end when no & follows.
      while (start < rest.size()) {
        auto amp = rest.find('&', start);
        auto pair = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        auto eq = pair.find('=');
        r.query.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        start = amp + 1;
      }
    }
    r.headers = std::move(headers);
    // An empty user sends no authorization header, making the request anonymous.
    if (!user.empty()) r.headers["authorization"] = "Bearer " + token(user);
    r.body = body;
    // A fixed peer address, which the audit test expects back in ip_address.
    r.peer = "192.0.2.7";
    return router_->handle(r);
  }

  std::filesystem::path dir_;
  std::unique_ptr<ServerContext> ctx_;
  std::unique_ptr<http::Router> router_;
};

TEST_F(TableApi, EmbedsCountsAndSingleObjects) {
  // biz is an alias for the row reached through business_id, and staff_accounts(...) embeds the
  // child rows. count=exact asks for the total in Content-Range.
  auto r =
      call("GET", "/rest/v1/stores?select=name,biz:business_id(name),staff_accounts(staff_name)",
           "00000000-0000-4000-8000-0000000000a1", "", {{"prefer", "count=exact"}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto rows = json::parse(r.body);
  // Both stores exist, but user A sees only the store of business A.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["biz"]["name"], "Shop A");
  EXPECT_EQ(rows[0]["staff_accounts"][0]["staff_name"], "Ann");
  // The row holds exactly name, biz and staff_accounts.
  EXPECT_EQ(rows[0].size(), 3u) << "join columns that were not asked for stay hidden";
  bool has_range = false;
  // 0-0/1 means rows 0 through 0 of a total of 1.
  for (auto& [k, v] : r.headers) has_range |= k == "Content-Range" && v == "0-0/1";
  EXPECT_TRUE(has_range);

  // An object request that matches no row answers 406 with code PGRST116 rather than an empty
  // array.
  auto none = call("GET", "/rest/v1/stores?name=eq.nope", "00000000-0000-4000-8000-0000000000a1",
                   "", {{"accept", "application/vnd.pgrst.object+json"}});
  EXPECT_EQ(none.status, 406);
  EXPECT_EQ(json::parse(none.body)["code"], "PGRST116");
}

TEST_F(TableApi, AnotherBusinessIsInvisibleAndRefusedForEveryVerb) {
  // For each table, user A aims every verb at business B. Reads come back empty, and writes are
  // either refused or change nothing.
  for (std::string table : {"stores", "staff_accounts", "audit_logs", "businesses"}) {
    // businesses is matched on its own id, the other tables on business_id.
    std::string key = table == "businesses" ? "id" : "business_id";
    auto read =
        call("GET", "/rest/v1/" + table + "?" + key + "=eq.00000000-0000-4000-8000-0000000000b2",
             "00000000-0000-4000-8000-0000000000a1");
    EXPECT_EQ(read.status, 200) << table;
    EXPECT_EQ(read.body, "[]") << table;

    // No insert is tried on businesses. The other tables get a row pointed at business B, filled
    // like the SetUp inserts.
    if (table != "businesses") {
      json row = {{"business_id", "00000000-0000-4000-8000-0000000000b2"}};
      if (table == "stores") row["name"] = "X";
      if (table == "staff_accounts") row.update({{"staff_code", "S9"}, {"staff_name", "Eve"}});
      if (table == "audit_logs") row["action"] = "x";
      EXPECT_EQ(
          call("POST", "/rest/v1/" + table, "00000000-0000-4000-8000-0000000000a1", row.dump())
              .status,
          403)
          << table;
    }
    // The patch sets created_at so that any change it made would show in the read-back below.
    auto patch =
        call("PATCH", "/rest/v1/" + table + "?" + key + "=eq.00000000-0000-4000-8000-0000000000b2",
             "00000000-0000-4000-8000-0000000000a1", R"({"created_at":"2000-01-01"})",
             {{"prefer", "return=representation"}});
    // Either outcome passes: a 403, or a representation proving no row was updated.
    EXPECT_TRUE(patch.status == 403 || patch.body == "[]")
        << table << " " << patch.status << " " << patch.body;
    auto del =
        call("DELETE", "/rest/v1/" + table + "?" + key + "=eq.00000000-0000-4000-8000-0000000000b2",
             "00000000-0000-4000-8000-0000000000a1", "", {{"prefer", "return=representation"}});
    EXPECT_TRUE(del.status == 403 || del.body == "[]") << table << " " << del.status;
    // Owner B reads the row back: it must still exist and keep its created_at, so neither the
    // patch nor the delete reached it.
    auto still = call("GET",
                      "/rest/v1/" + table + "?select=created_at&" + key +
                          "=eq.00000000-0000-4000-8000-0000000000b2",
                      "00000000-0000-4000-8000-0000000000b1");
    ASSERT_EQ(json::parse(still.body).size(), 1u) << table;
    EXPECT_NE(json::parse(still.body)[0]["created_at"], "2000-01-01") << table;
  }
  // Moving one's own row into another business is refused too.
  EXPECT_EQ(call("PATCH", "/rest/v1/stores?id=eq.00000000-0000-4000-8000-0000000000a3",
                 "00000000-0000-4000-8000-0000000000a1",
                 R"({"business_id":"00000000-0000-4000-8000-0000000000b2"})")
                .status,
            403);
  // An upsert that collides with another business's key changes nothing.
  auto up = call(
      "POST", "/rest/v1/stores?on_conflict=id", "00000000-0000-4000-8000-0000000000a1",
      R"({"id":"00000000-0000-4000-8000-0000000000b3","business_id":"00000000-0000-4000-8000-0000000000a2","name":"Taken"})",
      {{"prefer", "resolution=merge-duplicates,return=representation"}});
  // Store b3 belongs to business B, so the merge must return no row. B's own read then shows the
  // business_id unchanged.
  EXPECT_EQ(up.body, "[]");
  EXPECT_EQ(json::parse(call("GET", "/rest/v1/stores?id=eq.00000000-0000-4000-8000-0000000000b3",
                             "00000000-0000-4000-8000-0000000000b1")
                            .body)[0]["business_id"],
            "00000000-0000-4000-8000-0000000000b2");
}

// user_id is taken from the token's sub, ip_address from the request peer and created_at from the
// server, whatever the body sends. The owner may not delete audit rows.
TEST_F(TableApi, AuditRowsGetServerFilledColumns) {
  auto r = call(
      "POST", "/rest/v1/audit_logs", "00000000-0000-4000-8000-0000000000a1",
      R"({"business_id":"00000000-0000-4000-8000-0000000000a2","action":"sale","user_id":"00000000-0000-4000-8000-000000000666","ip_address":"1.2.3.4","created_at":"1999-01-01"})",
      {{"prefer", "return=representation"}});
  ASSERT_EQ(r.status, 201) << r.body;
  auto row = json::parse(r.body)[0];
  // The body claimed a different user; the signed-in user wins.
  EXPECT_EQ(row["user_id"], "00000000-0000-4000-8000-0000000000a1");
  EXPECT_EQ(row["ip_address"], "192.0.2.7");
  EXPECT_NE(row["created_at"], "1999-01-01");
  EXPECT_EQ(
      call("DELETE", "/rest/v1/audit_logs?business_id=eq.00000000-0000-4000-8000-0000000000a2",
           "00000000-0000-4000-8000-0000000000a1")
          .status,
      403);
}

}  // namespace

namespace {

// The cashier is a staff member of business A through its user_id. The accountant is a staff
// account in business B with role ca, mapped to business A through ca_client_mappings.
TEST_F(TableApi, StaffAndMappedAccountantsSeeTheirBusinessesOnly) {
  const std::string cashier = "00000000-0000-4000-8000-0000000000c1";
  const std::string accountant = "00000000-0000-4000-8000-0000000000c2";
  const std::string ca_staff = "00000000-0000-4000-8000-0000000000c3";
  ctx_->db->write([&](db::Connection& c) {
    c.exec(
        "INSERT INTO staff_accounts (business_id, user_id, staff_code, staff_name)"
        " VALUES (?, ?, 'S2', 'Cash')",
        {kBizA, cashier});
    c.exec(
        "INSERT INTO staff_accounts (id, business_id, user_id, staff_code, staff_name, role)"
        " VALUES (?, ?, ?, 'CA1', 'Acc', 'ca')",
        {ca_staff, kBizB, accountant});
    c.exec("INSERT INTO ca_client_mappings (business_id, ca_staff_id) VALUES (?, ?)",
           {kBizA, ca_staff});
  });
  // Store ids the user can read, ordered by id so the comparisons do not depend on row order.
  auto stores_seen = [&](const std::string& user) {
    std::vector<std::string> ids;
    for (auto& r : json::parse(call("GET", "/rest/v1/stores?select=id&order=id", user).body))
      ids.push_back(r["id"]);
    return ids;
  };
  EXPECT_EQ(stores_seen(cashier), std::vector<std::string>{kStoreA});
  // The accountant sees its own business and the one mapped to it.
  EXPECT_EQ(stores_seen(accountant), (std::vector<std::string>{kStoreA, kStoreB}));
  // Staff are members, not owners: managing staff and setting up the business stay with the
  // owner, while a member may still record its own sign-out or password change.
  auto own = call("PATCH", "/rest/v1/staff_accounts?user_id=eq." + cashier, cashier,
                  R"({"password_changed":true})", {{"prefer", "return=representation"}});
  // A member may update its own password_changed flag.
  EXPECT_EQ(json::parse(own.body).size(), 1u) << own.body;
  auto promote = call("PATCH", "/rest/v1/staff_accounts?user_id=eq." + cashier, cashier,
                      R"({"role":"manager"})", {{"prefer", "return=representation"}});
  // A member raising its own role is not an error but updates no row.
  EXPECT_EQ(promote.body, "[]");
  auto others = call("PATCH", "/rest/v1/staff_accounts?staff_code=eq.S1", cashier,
                     R"({"password_changed":true})", {{"prefer", "return=representation"}});
  // Another member's row, S1 Ann, is left untouched.
  EXPECT_EQ(others.body, "[]");
  // Creating staff, creating CA mappings and seeding business defaults are all refused with 403
  // for a member.
  EXPECT_EQ(call("POST", "/rest/v1/staff_accounts", cashier,
                 json{{"business_id", kBizA}, {"staff_code", "S9"}, {"staff_name", "Eve"}}.dump())
                .status,
            403);
  EXPECT_EQ(call("POST", "/rest/v1/ca_client_mappings", cashier,
                 json{{"business_id", kBizA}, {"ca_staff_id", ca_staff}}.dump())
                .status,
            403);
  auto seed = call("POST", "/rest/v1/rpc/seed_business_defaults", cashier,
                   json{{"p_business_id", kBizA}}.dump());
  EXPECT_EQ(seed.status, 403);

  // Deactivating the cashier removes all its access, and removing every mapping leaves the
  // accountant only its own business.
  ctx_->db->write([&](db::Connection& c) {
    c.exec("UPDATE staff_accounts SET is_active = FALSE WHERE user_id = ?", {cashier});
    c.exec("DELETE FROM ca_client_mappings");
  });
  EXPECT_TRUE(stores_seen(cashier).empty());
  EXPECT_EQ(stores_seen(accountant), std::vector<std::string>{kStoreB});
}

}  // namespace
