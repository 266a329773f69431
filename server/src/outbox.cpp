// The outbox command. Sign-up and reset codes are written to the outbox table instead of a
// log; with no mail relay configured, this command is where a developer reads them.
#include <iostream>

#include "app.hpp"
#include "outbox/relay.hpp"

namespace kelvora {

int run_outbox(const http::Settings& s) {
  auto ctx = open_context(s.data_dir);
  db::ResultSet rs;
  ctx->db->read([&](db::Connection& c) {
    rs = c.query(
        "SELECT created_at, email, kind, code, sent_at FROM auth_email_outbox ORDER BY created_at "
        "DESC, id "
        "LIMIT 20");
  });
  auto smtp = outbox::load_smtp_settings(s.data_dir);
  if (smtp)
    std::cout << "SMTP relay: " << outbox::relay_address(*smtp) << " (from " << smtp->from
              << "); sent messages are marked\n";
  else
    std::cout << "SMTP relay: not configured (" << s.data_dir
              << "/smtp.json); messages are kept only in this outbox.\n";
  if (rs.rows.empty()) {
    std::cout << "The outbox is empty.\n";
    return 0;
  }
  auto text = [](const db::Value& v) {
    auto* p = std::get_if<std::string>(&v);
    return p ? *p : std::string();
  };
  for (auto it = rs.rows.rbegin(); it != rs.rows.rend(); ++it) {
    auto& r = *it;
    std::cout << text(r[0]) << "  " << text(r[1]) << "  " << text(r[2]) << "  code " << text(r[3])
              << (text(r[4]).empty() ? "" : "  sent") << "\n";
  }
  return 0;
}

}  // namespace kelvora
