// Delivery of the outbox to an SMTP relay, when <data_dir>/smtp.json configures one. Without
// it, messages stay in the outbox table for a developer to read (kelvora-server outbox).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "server_context.hpp"

namespace kelvora::outbox {

struct SmtpSettings {
  std::string url;   // smtp://host:port or smtps://host:port
  std::string from;  // the sender address
  std::string username, password;
};

// Reads <data_dir>/smtp.json ({url, from, username?, password?}); nullopt when absent.
// Throws when the file exists but is unusable, so a typo is not silently ignored.
std::optional<SmtpSettings> load_smtp_settings(const std::string& data_dir);

// The relay's address without any credentials written into it, for messages.
std::string relay_address(const SmtpSettings& s);

// The mail for one outbox row, headers and body, lines ending in CRLF.
std::string compose(const std::string& from, const std::string& to, const std::string& kind,
                    const std::string& code);

// Sends every waiting message once; returns how many were sent.
int deliver_pending(ServerContext& ctx, const SmtpSettings& smtp);

// A background sender that runs until destroyed; null when no relay is configured.
class Relay;
std::unique_ptr<Relay, void (*)(Relay*)> start_relay(ServerContext& ctx);

}  // namespace kelvora::outbox
