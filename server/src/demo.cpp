// The demo command: on an empty data directory, an owner with a random password, a set-up
// business with two stores, and a staff member with a few modules (the register among them).
// The business's security policy requires a second factor, so the owner enrols an
// authenticator at the first sign-in; the staff member signs in on the staff portal with its
// code and changes the printed password first. Later areas add their own demo records here.
#include <sodium.h>

#include <iostream>

#include "app.hpp"
#include "auth/passwords.hpp"

namespace kelvora {

namespace {
std::string readable_password() {
  // 15 characters from an alphabet without look-alikes, then a digit and a capital.
  static const char* alphabet = "abcdefghjkmnpqrstuvwxyz23456789";
  std::string out;
  for (int i = 0; i < 15; ++i) out += alphabet[randombytes_uniform(31)];
  return out + "7K";
}
}  // namespace

int run_demo(const http::Settings& s) {
  auto ctx = open_context(s.data_dir);
  std::string owner_password = readable_password(), staff_password = readable_password();
  std::string owner_email = "owner@demo.kelvora.test", staff_email = "staff@demo.kelvora.test";
  bool empty = true;
  ctx->db->read(
      [&](db::Connection& c) { empty = c.query("SELECT 1 FROM auth_users LIMIT 1").rows.empty(); });
  if (!empty) {
    std::cerr << "kelvora-server demo: " << s.data_dir
              << " already has accounts; use an empty data directory\n";
    return 1;
  }
  std::string owner_hash = auth::hash_password(owner_password),
              staff_hash = auth::hash_password(staff_password);
  ctx->db->write([&](db::Connection& c) {
    auto user = [&](const std::string& email, const std::string& hash) {
      return std::get<std::string>(c.query("INSERT INTO auth_users (email, encrypted_password, "
                                           "email_confirmed_at) VALUES (?, ?, now()) RETURNING id",
                                           {email, hash})
                                       .rows[0][0]);
    };
    std::string owner = user(owner_email, owner_hash);
    std::string staff = user(staff_email, staff_hash);
    std::string business = std::get<std::string>(
        c.query(
             "INSERT INTO businesses (name, email, created_by, setup_completed, currency, timezone)"
             " VALUES ('Demo Shop', ?, ?, TRUE, 'USD', 'UTC') RETURNING id",
             {owner_email, owner})
            .rows[0][0]);
    c.exec(
        "INSERT INTO user_profiles (id, business_id, full_name, role, email) VALUES (?, ?, 'Demo "
        "Owner', 'owner', ?)",
        {owner, business, owner_email});
    std::string store =
        std::get<std::string>(c.query("INSERT INTO stores (business_id, name, code) VALUES (?, "
                                      "'Main Store', 'MS') RETURNING id",
                                      {business})
                                  .rows[0][0]);
    c.exec(
        "INSERT INTO user_profiles (id, business_id, full_name, role, email) VALUES (?, ?, 'Demo "
        "Cashier', 'cashier', ?)",
        {staff, business, staff_email});
    c.exec(
        "INSERT INTO stores (business_id, name, code, store_type) VALUES (?, 'Downtown Branch', "
        "'DB', 'retail')",
        {business});
    const std::string modules = R"(["dashboard","pos","customers","invoices"])";
    std::string staff_id = std::get<std::string>(
        c.query("INSERT INTO staff_accounts (business_id, store_id, user_id, staff_code, "
                "staff_name, email, role, modules, password_changed)"
                " VALUES (?, ?, ?, 'STAFF-0001', 'Demo Cashier', ?, 'cashier', ?, FALSE) "
                "RETURNING id",
                {business, store, staff, staff_email, modules})
            .rows[0][0]);
    c.exec(
        "INSERT INTO staff_module_assignments (business_id, staff_id, module_key, granted_by) "
        "SELECT ?, ?, value, ? FROM json_each(?)",
        {business, staff_id, owner, modules});
    c.exec("INSERT INTO security_policies (business_id, require_2fa) VALUES (?, TRUE)", {business});
  });
  std::cout << "Demo data created in " << s.data_dir << "\n"
            << "  owner: " << owner_email << "  password: " << owner_password << "\n"
            << "  staff: " << staff_email << " (STAFF-0001)  password: " << staff_password << "\n";
  return 0;
}

}  // namespace kelvora
