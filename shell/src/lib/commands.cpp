/*
 * Turns a page call into a native command: handle_page_call parses the JSON request and hands its
 * name and arguments to dispatch_command, which picks the command, and every outcome, success or
 * error, goes back through the caller's reply callback. Argument checks go through member,
 * optional_text and required_text, which turn a wrong shape into texts built by describe and
 * invalid_args. The printer commands decode base64 and call the service before returning, while
 * the update check replies later from the service's task. encode_reply wraps a result in the
 * ok/value or ok/error envelope the page reads.
 */
#include "commands.h"

#include "base64.h"

namespace kelvora {
namespace {

using nlohmann::json;

// Names a value's JSON type for error texts; dump keeps a string's quotes, so "abc" reads as
// string "abc" and 5 as integer `5`.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + value.dump();
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "unsupported value";
  }
}

Error invalid_args(std::string_view command, std::string_view argument, const json& found,
                   std::string_view expected) {
  return make_error("invalid args `" + std::string(argument) + "` for command `" +
                    std::string(command) + "`: invalid type: " + describe(found) + ", expected " +
                    std::string(expected));
}

// Args that are not an object, such as an array or null, have no members, so every key reads as
// absent.
const json* member(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// Absent and null both mean "not given".
Result<std::optional<std::string>> optional_text(std::string_view command, const json& args,
                                                 std::string_view key) {
  const json* v = member(args, key);
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return invalid_args(command, key, *v, "a string");
  return std::optional<std::string>{v->get<std::string>()};
}

Result<std::string> required_text(std::string_view command, const json& args,
                                  std::string_view key) {
  const json* v = member(args, key);
  // Only absence counts as missing; a null value is present and fails the type check below,
  // described as null.
  if (v == nullptr) {
    return make_error("command " + std::string(command) + " missing required key " +
                      std::string(key));
  }
  if (!v->is_string()) return invalid_args(command, key, *v, "a string");
  return v->get<std::string>();
}

// print_receipt and open_cash_drawer are one operation: the bytes decide what the printer does.
Result<json> print_raw(const CommandServices& services, std::string_view command,
                       const json& args) {
  // Null args pass this check and then fail only at the required dataBase64 key.
  if (!args.is_null() && !args.is_object()) {
    return make_error("invalid args for command `" + std::string(command) +
                      "`: invalid type: " + describe(args) + ", expected a map");
  }
  auto printer = optional_text(command, args, "printer");
  if (!printer) return Error{printer.error()};
  auto data = required_text(command, args, "dataBase64");
  if (!data) return Error{data.error()};
  // Decoding finishes before anything is sent, so a payload that is not canonical base64 never
  // reaches the printer service.
  auto bytes = decode_base64(*data);
  if (!bytes) return Error{bytes.error()};
  auto sent = services.send_raw(*printer, *bytes);
  if (!sent) return Error{sent.error()};
  return json(nullptr);
}

}  // namespace

bool dispatch_command(const CommandServices& services, std::string_view name, const json& args,
                      const CommandReply& reply) {
  if (name == "list_printers") {
    reply(json(services.list_printers()));
  } else if (name == "default_printer") {
    auto first = services.first_printer();
    reply(first ? json(*first) : json(nullptr));
  } else if (name == "print_receipt" || name == "open_cash_drawer") {
    reply(print_raw(services, name, args));
  } else if (name == "check_for_updates_manual") {
    // reply is captured by copy because the callback can run after dispatch_command has returned,
    // on the task's thread.
    services.check_for_updates([reply](Result<bool> outcome) {
      if (outcome) {
        reply(json(*outcome));
      } else {
        reply(Error{outcome.error()});
      }
    });
  } else {
    return false;
  }
  return true;
}

void handle_page_call(const CommandServices& services, std::string_view request,
                      const CommandReply& reply) {
  // With exceptions off, unparsable text yields a discarded value, which is not an object and so
  // is refused below.
  const json call = json::parse(request, nullptr, /*allow_exceptions=*/false);
  if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    reply(make_error("invalid command call: expected {\"cmd\": name, \"args\": object}"));
    return;
  }
  const std::string name = call["cmd"].get<std::string>();
  // A missing args key becomes null; args of any other shape are passed on for each command to
  // judge.
  const json args = call.contains("args") ? call["args"] : json(nullptr);
  if (!dispatch_command(services, name, args, reply)) {
    reply(make_error("command " + name + " not found"));
  }
}

std::string encode_reply(const Result<json>& result) {
  json out = result ? json{{"ok", true}, {"value", *result}}
                    : json{{"ok", false}, {"error", result.error()}};
  // Replace rather than throw on text that is not valid UTF-8 (printer names come from CUPS).
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace kelvora
