// Change signals: the table → topic routes, the per-topic merge of one transaction, and the
// table interface publishing only what committed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app.hpp"
#include "auth/jwt.hpp"
#include "http/router.hpp"
#include "realtime/signals.hpp"

using namespace kelvora;
using nlohmann::json;
using realtime::SignalBatch;

namespace {

// Flattens a batch into one topic→payload object so a whole batch compares in a single EXPECT_EQ.
// A repeated topic would overwrite here, so the merge test also checks the payload count.
json as_map(const SignalBatch& b) {
  json m = json::object();
  for (auto& [topic, payload] : b.payloads()) m[topic] = payload;
  return m;
}

// Each case adds one row with id "r" and lists the topics that must receive it. For products, the
// changed columns decide the area: stock_quantity and updated_at go to sales and the store, while
// name goes to catalog. The mapping case lists the business id, not the row id, on the user topic
// of ca_staff_id. A table with no route, or a row lacking business_id, yields no topic.
TEST(RealtimeSignals, RoutesTablesToTheirTopics) {
  struct Case {
    const char* name;
    const char* table;
    std::map<std::string, std::string> fields;
    std::optional<std::vector<std::string>> changed;
    json expected;  // topic → tables
  };
  const std::vector<Case> cases = {
      {"sale with a store", "invoices", {{"business_id", "b1"}, {"store_id", "s1"}}, {},
       {{"store:s1", {{"tables", {{"invoices", {"r"}}}}}},
        {"biz:b1:sales", {{"tables", {{"invoices", {"r"}}}}}}}},
      {"payment without a store", "payments", {{"business_id", "b1"}}, {},
       {{"biz:b1:sales", {{"tables", {{"payments", {"r"}}}}}}}},
      {"stock change is a sales matter", "products", {{"business_id", "b1"}, {"store_id", "s1"}},
       std::vector<std::string>{"stock_quantity", "updated_at"},
       {{"store:s1", {{"tables", {{"products", {"r"}}}}}},
        {"biz:b1:sales", {{"tables", {{"products", {"r"}}}}}}}},
      {"product rename is a catalogue edit", "products", {{"business_id", "b1"}},
       std::vector<std::string>{"name"},
       {{"biz:b1:catalog", {{"tables", {{"products", {"r"}}}}}}}},
      {"staff", "staff_accounts", {{"business_id", "b1"}, {"store_id", "s1"}}, {},
       {{"biz:b1:catalog", {{"tables", {{"staff_accounts", {"r"}}}}}}}},
      {"kitchen", "kitchen_orders", {{"business_id", "b1"}}, {},
       {{"biz:b1:kitchen", {{"tables", {{"kitchen_orders", {"r"}}}}}}}},
      {"notification", "notifications", {{"user_id", "u1"}}, {},
       {{"user:u1", {{"tables", {{"notifications", {"r"}}}}}}}},
      {"accountant mapping", "ca_client_mappings", {{"business_id", "b1"}, {"ca_staff_id", "st"}},
       {}, {{"user:st", {{"tables", {{"ca_client_mappings", {"b1"}}}}}}}},
      {"flags", "feature_flags", {}, {}, {{"platform:flags", {{"tables", {{"feature_flags", {"r"}}}}}}}},
      {"table without signals", "audit_logs", {{"business_id", "b1"}}, {}, json::object()},
      {"row without its business", "customers", {}, {}, json::object()},
  };
  for (const auto& c : cases) {
    SignalBatch b;
    // A missing column list is passed as nullptr, and that case is used for every table other than
    // products.
    b.add(c.table, "r", c.fields, c.changed ? &*c.changed : nullptr);
    EXPECT_EQ(as_map(b), c.expected) << c.name;
  }
}

// One transaction's rows are merged per topic. Store topics receive only their own store's
// invoices, and the business sales topic receives all of them.
TEST(RealtimeSignals, MergesOneTransactionPerTopic) {
  SignalBatch b;
  b.add("invoices", "i1", {{"business_id", "b1"}, {"store_id", "s1"}});
  b.add("invoices", "i2", {{"business_id", "b1"}, {"store_id", "s2"}});
  // Adding the same row again must not list it twice.
  b.add("invoices", "i1", {{"business_id", "b1"}, {"store_id", "s1"}});  // same row twice
  // Once an id is unknown the table's entry becomes null, and the later known id p1 does not turn
  // it back into a list.
  b.add("payments", std::nullopt, {{"business_id", "b1"}});               // id unknown
  b.add("payments", "p1", {{"business_id", "b1"}});
  json expected = {
      {"biz:b1:sales", {{"tables", {{"invoices", {"i1", "i2"}}, {"payments", nullptr}}}}},
      {"store:s1", {{"tables", {{"invoices", {"i1"}}}}}},
      {"store:s2", {{"tables", {{"invoices", {"i2"}}}}}},
  };
  EXPECT_EQ(as_map(b), expected);
  EXPECT_EQ(b.payloads().size(), 3u);  // one payload per topic
}

// Records what the table interface publishes.
struct Recorder : realtime::SignalSink {
  std::vector<std::pair<std::string, json>> seen;
  void publish(const SignalBatch& b) override {
    for (auto& p : b.payloads()) seen.push_back(p);
  }
};

// SetUp records kUser as creator of the business kBiz, and every request is signed as kUser.
const std::string kUser = "00000000-0000-4000-8000-0000000000a1";
const std::string kBiz = "00000000-0000-4000-8000-0000000000a2";

class SignalPublishing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep each test's database separate. The recorder replaces the
    // context's sink before any request is handled.
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvora-signals-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    ctx_ = open_context(dir_.string());
    recorder_ = std::make_shared<Recorder>();
    ctx_->signals = recorder_;
    router_ = std::make_unique<http::Router>(*ctx_, std::vector<std::string>{}, "");
    ctx_->db->write([&](db::Connection& c) {
      c.exec("INSERT INTO businesses (id, name, created_by) VALUES (?, 'Shop', ?)", {kBiz, kUser});
    });
  }
  void TearDown() override {
    // The router is released before the context it was built from, and only then is the directory
    // removed.
    router_.reset();
    ctx_.reset();
    std::filesystem::remove_all(dir_);
  }
  // Signs a fresh token for kUser with the context's own secret, valid for 600 s. It asks for
  // return=representation so inserts send back their rows with ids, and a null body becomes an
  // empty string.
  http::ApiResponse call(const std::string& method, const std::string& target, json body) {
    long long now = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    http::ApiRequest r;
    r.method = method;
    auto q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) {
      std::string qs = target.substr(q + 1);
      auto eq = qs.find('=');
      // Only one parameter is taken, split at the first '=': "id=eq.X" gives ("id", "eq.X").
      r.query.emplace_back(qs.substr(0, eq), qs.substr(eq + 1));
    }
    r.headers["authorization"] =
        "Bearer " + auth::sign_jwt({{"sub", kUser}, {"role", "authenticated"}, {"exp", now + 600}},
                                   ctx_->keys.jwt_secret());
    r.headers["prefer"] = "return=representation";
    r.body = body.is_null() ? "" : body.dump();
    return router_->handle(r);
  }
  std::filesystem::path dir_;
  std::unique_ptr<ServerContext> ctx_;
  std::shared_ptr<Recorder> recorder_;
  std::unique_ptr<http::Router> router_;
};

TEST_F(SignalPublishing, WritesPublishAfterCommitAndFailuresPublishNothing) {
  auto ins = call("POST", "/rest/v1/staff_accounts",
                  json::array({{{"business_id", kBiz}, {"staff_code", "A"}, {"staff_name", "Ann"}},
                               {{"business_id", kBiz}, {"staff_code", "B"}, {"staff_name", "Bo"}}}));
  ASSERT_EQ(ins.status, 201) << ins.body;
  json rows = json::parse(ins.body);
  // Two rows in one insert produce a single catalog payload that lists both new ids.
  ASSERT_EQ(recorder_->seen.size(), 1u);  // one insert of two rows: one merged signal
  EXPECT_EQ(recorder_->seen[0].first, "biz:" + kBiz + ":catalog");
  EXPECT_EQ(recorder_->seen[0].second["tables"]["staff_accounts"],
            json::array({rows[0]["id"], rows[1]["id"]}));

  // A duplicate code violates the unique key: the insert rolls back and nothing is announced.
  recorder_->seen.clear();
  auto dup = call("POST", "/rest/v1/staff_accounts",
                  {{"business_id", kBiz}, {"staff_code", "A"}, {"staff_name", "Again"}});
  // A unique-key conflict is expected to surface as status 409.
  EXPECT_EQ(dup.status, 409);
  EXPECT_TRUE(recorder_->seen.empty());

  // An update or delete that matches nothing announces nothing; one that matches does.
  auto none = call("PATCH", "/rest/v1/staff_accounts?id=eq.00000000-0000-4000-8000-000000000000",
                   {{"staff_name", "X"}});
  EXPECT_EQ(none.status, 200);
  EXPECT_TRUE(recorder_->seen.empty());
  // Staff code B was the second inserted row, so only rows[1]'s id is announced.
  auto del = call("DELETE", "/rest/v1/staff_accounts?staff_code=eq.B", nullptr);
  EXPECT_EQ(del.status, 200) << del.body;
  ASSERT_EQ(recorder_->seen.size(), 1u);
  EXPECT_EQ(recorder_->seen[0].second["tables"]["staff_accounts"], json::array({rows[1]["id"]}));

  // Tables without signals publish nothing.
  recorder_->seen.clear();
  // A stores insert is expected to announce nothing, since that table has no route.
  call("POST", "/rest/v1/stores", {{"business_id", kBiz}, {"name", "Second"}});
  EXPECT_TRUE(recorder_->seen.empty());
}

TEST_F(SignalPublishing, ProceduresPublishOnlyWhatCommitted) {
  // The procedure inserts a staff row and adds its signal to call.signals before it can throw. The
  // second field of the registration stays false here.
  ctx_->procedures.add("touch_staff", {[](procedures::Call& call) -> json {
                                         auto rs = call.db.query(
                                             "INSERT INTO staff_accounts (business_id, staff_code,"
                                             " staff_name) VALUES (?, ?, 'P') RETURNING id",
                                             {call.args["p_business_id"].get<std::string>(),
                                              call.args["p_code"].get<std::string>()});
                                         call.signals->add(
                                             "staff_accounts", std::get<std::string>(rs.rows[0][0]),
                                             {{"business_id", call.args["p_business_id"]}});
                                         // With p_fail the error comes after the signal was added,
                                         // so the test shows that signals from a failed call are
                                         // dropped together with its insert.
                                         if (call.args.value("p_fail", false))
                                           throw procedures::ProcedureError(400, "P0001", "no");
                                         return json{{"ok", true}};
                                       },
                                       false});
  auto ok = call("POST", "/rest/v1/rpc/touch_staff", {{"p_business_id", kBiz}, {"p_code", "P1"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  ASSERT_EQ(recorder_->seen.size(), 1u);
  EXPECT_EQ(recorder_->seen[0].first, "biz:" + kBiz + ":catalog");
  recorder_->seen.clear();
  auto failed = call("POST", "/rest/v1/rpc/touch_staff",
                     {{"p_business_id", kBiz}, {"p_code", "P2"}, {"p_fail", true}});
  EXPECT_EQ(failed.status, 400);
  EXPECT_TRUE(recorder_->seen.empty());
}

}  // namespace
