// The page's native commands: parses each call from the bridge, checks its arguments and
// runs it against the printing and update services. The transport lives in the platform.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace kelvora {

using CommandReply = std::function<void(Result<nlohmann::json>)>;

// What the commands stand on; the program wires in CUPS printing and the updater, unit tests
// wire in fakes.
struct CommandServices {
  std::function<std::vector<std::string>()> list_printers;
  std::function<std::optional<std::string>()> first_printer;
  std::function<Result<void>(const std::optional<std::string>&, std::span<const unsigned char>)>
      send_raw;
  // Runs the update routine as a background task and calls `done` from that task (any thread).
  std::function<void(std::function<void(Result<bool>)> done)> check_for_updates;
};

// Runs one command. Printer commands answer before returning (they run on the calling thread,
// one at a time); check_for_updates_manual answers later from its task. Returns false, without
// calling `reply`, when `name` is not one of the program's commands.
bool dispatch_command(const CommandServices& services, std::string_view name,
                      const nlohmann::json& args, const CommandReply& reply);

// One call as the page's bridge sends it: {"cmd": name, "args": object|null}. Unknown commands
// and unreadable requests are refused with a plain text.
void handle_page_call(const CommandServices& services, std::string_view request,
                      const CommandReply& reply);

// The answer as the page's bridge reads it: {"ok":true,"value":…} or {"ok":false,"error":"…"}.
std::string encode_reply(const Result<nlohmann::json>& result);

}  // namespace kelvora
