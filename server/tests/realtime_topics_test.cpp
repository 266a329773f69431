// The topic-authorisation registry: who may join which private topic, on a real database.
#include <gtest/gtest.h>

#include <filesystem>

#include "access/caller.hpp"
#include "app.hpp"
#include "realtime/topics.hpp"

using namespace kelvora;

namespace {

// Fixed ids: kOwner created kBiz, and kStaffUser holds staff account kStaff in kBiz. kStranger
// created kOtherBiz and gets a super_admin profile. Each business has one store.
const std::string kOwner = "00000000-0000-4000-8000-0000000000a1";
const std::string kStaffUser = "00000000-0000-4000-8000-0000000000a4";
const std::string kStranger = "00000000-0000-4000-8000-0000000000b1";
const std::string kBiz = "00000000-0000-4000-8000-0000000000a2";
const std::string kOtherBiz = "00000000-0000-4000-8000-0000000000b2";
const std::string kStore = "00000000-0000-4000-8000-0000000000a3";
const std::string kOtherStore = "00000000-0000-4000-8000-0000000000b3";
const std::string kStaff = "00000000-0000-4000-8000-0000000000a5";

TEST(RealtimeTopics, PrivateTopicsAdmitOnlyTheirCallers) {
  auto dir = std::filesystem::temp_directory_path() /
             ("kelvora-topics-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto ctx = open_context(dir.string());
  ctx->db->write([&](db::Connection& c) {
    c.exec("INSERT INTO businesses (id, name, created_by) VALUES (?, 'A', ?), (?, 'B', ?)",
           {kBiz, kOwner, kOtherBiz, kStranger});
    c.exec("INSERT INTO stores (id, business_id, name) VALUES (?, ?, 'A'), (?, ?, 'B')",
           {kStore, kBiz, kOtherStore, kOtherBiz});
    c.exec(
        "INSERT INTO staff_accounts (id, business_id, user_id, staff_code, staff_name)"
        " VALUES (?, ?, ?, 'S1', 'Sam')",
        {kStaff, kBiz, kStaffUser});
    c.exec("INSERT INTO user_profiles (id, role) VALUES (?, 'super_admin')", {kStranger});
  });

  // Only authenticated callers get memberships loaded from the database. Anon and service callers
  // carry just a role.
  auto caller = [&](access::Role role, const std::string& user) {
    access::Caller c;
    c.role = role;
    c.user_id = user;
    if (role == access::Role::authenticated)
      ctx->db->read([&](db::Connection& conn) { access::load_memberships(conn, c); });
    return c;
  };
  auto owner = caller(access::Role::authenticated, kOwner);
  auto staff = caller(access::Role::authenticated, kStaffUser);
  auto stranger = caller(access::Role::authenticated, kStranger);  // a platform operator
  auto anon = caller(access::Role::anon, "");
  auto service = caller(access::Role::service, "");

  struct Case {
    std::string topic;
    const access::Caller* who;
    const char* who_name;
    bool join;
  };
  // Business topics need the caller to belong to that business, and an unknown area such as
  // "secrets" is refused even to the owner. The super_admin stranger is refused kBiz's kitchen.
  // Store topics need the store's business. A user topic admits the user itself, or a staff member
  // by staff account id, but not the owner. Unregistered prefixes are refused, and the service
  // caller joins any store.
  const std::vector<Case> cases = {
      {"biz:" + kBiz + ":sales", &owner, "owner", true},
      {"biz:" + kBiz + ":catalog", &staff, "staff", true},
      {"biz:" + kBiz + ":kitchen", &stranger, "other business", false},
      {"biz:" + kBiz + ":sales", &anon, "anon", false},
      {"biz:" + kBiz + ":secrets", &owner, "unknown area", false},
      {"biz:" + kOtherBiz + ":sales", &owner, "owner of another", false},
      {"store:" + kStore, &staff, "staff", true},
      {"store:" + kOtherStore, &owner, "owner of another", false},
      {"store:no-such-store", &owner, "unknown store", false},
      {"user:" + kOwner, &owner, "self", true},
      {"user:" + kStaff, &staff, "staff by staff account", true},
      {"user:" + kStaff, &owner, "owner on staff topic", false},
      {"user:" + kOwner, &anon, "anon", false},
      {"platform:flags", &staff, "signed in", true},
      {"platform:flags", &anon, "anon", false},
      {"platform:support_inbox", &stranger, "operator", true},
      {"platform:support_inbox", &owner, "owner", false},
      {"pos-display:abc", &owner, "topic nobody registered", false},
      {"store:" + kOtherStore, &service, "service", true},
  };
  for (const auto& c : cases) {
    realtime::TopicAccess a;
    // Each check runs inside a read on the real database, since membership and store ownership are
    // looked up there.
    ctx->db->read(
        [&](db::Connection& conn) { a = realtime::private_topic_access(c.topic, *c.who, conn); });
    EXPECT_EQ(a.join, c.join) << c.topic << " for " << c.who_name;
    // Change-signal topics are written by the server alone.
    EXPECT_EQ(a.send, c.who == &service) << c.topic << " for " << c.who_name;
  }
  // The context is released before its directory is removed.
  ctx.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
