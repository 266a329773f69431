/*
 * Drives handle_page_call with JSON requests of the form {"cmd","args"} against fake printer and
 * update services, reading each reply back through encode_reply as the page would see it. The fake
 * records every job sent, so tests can check both the decoded bytes a command sends and that a
 * refused call sent nothing. Error texts are compared exactly, including those passed through from
 * base64 decoding and from the services.
 */
#include "lib/commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvora {
namespace {

using nlohmann::json;

// Records what reached the "printer" so a test can see that a refused call printed nothing.
struct FakePrinters {
  std::vector<std::string> names;
  // The printer is nullopt when the call named none or passed null; the bytes are the decoded
  // payload.
  std::vector<std::pair<std::optional<std::string>, std::string>> jobs;
  // When set, send_raw fails with this text and records no job.
  std::optional<std::string> refuse;

  CommandServices services() {
    CommandServices s;
    // The lambdas capture this, so the FakePrinters must outlive the services. Later edits to
    // names are also seen by services already made.
    s.list_printers = [this] { return names; };
    s.first_printer = [this]() -> std::optional<std::string> {
      if (names.empty()) return std::nullopt;
      return names.front();
    };
    s.send_raw = [this](const std::optional<std::string>& printer,
                        std::span<const unsigned char> bytes) -> Result<void> {
      if (refuse) return make_error(*refuse);
      jobs.emplace_back(printer, std::string(bytes.begin(), bytes.end()));
      return {};
    };
    // Calls done synchronously with an error, before check_for_updates returns.
    s.check_for_updates = [](std::function<void(Result<bool>)> done) {
      done(make_error("no release server configured"));
    };
    return s;
  }
};

// Exactly one reply is expected per request, refusals included. Parsing encode_reply's output
// compares the wire form, e.g. {"ok":true,"value":null}. If no reply comes, answer stays JSON
// null.
json call(const CommandServices& services, const std::string& request) {
  json answer;
  int replies = 0;
  handle_page_call(services, request, [&](Result<json> r) {
    ++replies;
    answer = json::parse(encode_reply(r));
  });
  EXPECT_EQ(replies, 1) << request;
  return answer;
}

// args may be absent, {} or null for these queries. With no printers the list is empty and the
// default is null; otherwise the default is the first name listed.
TEST(Commands, PrinterQueriesAnswerFromTheList) {
  FakePrinters printers;
  auto services = printers.services();
  EXPECT_EQ(call(services, R"({"cmd":"list_printers"})"), json::parse(R"({"ok":true,"value":[]})"));
  EXPECT_EQ(call(services, R"({"cmd":"default_printer","args":{}})"),
            json::parse(R"({"ok":true,"value":null})"));
  printers.names = {"Front Desk", "Kitchen"};
  EXPECT_EQ(call(services, R"({"cmd":"list_printers","args":null})")["value"],
            json({"Front Desk", "Kitchen"}));
  EXPECT_EQ(call(services, R"({"cmd":"default_printer"})")["value"], "Front Desk");
}

// An empty payload still sends an empty job rather than being refused. Three calls per command
// leave three jobs, so jobs is cleared each round.
TEST(Commands, PrintAndDrawerKickSendTheDecodedBytes) {
  FakePrinters printers;
  auto services = printers.services();
  for (const char* command : {"print_receipt", "open_cash_drawer"}) {
    printers.jobs.clear();
    const std::string name = command;
    EXPECT_EQ(call(services, R"({"cmd":")" + name + R"(","args":{"dataBase64":"G3AAGfo="}})"),
              json::parse(R"({"ok":true,"value":null})"));
    EXPECT_EQ(call(services,
                   R"({"cmd":")" + name + R"(","args":{"printer":null,"dataBase64":""}})")["ok"],
              true);
    EXPECT_EQ(call(services, R"({"cmd":")" + name +
                                 R"(","args":{"printer":"Kitchen","dataBase64":"QQ=="}})")["ok"],
              true);
    ASSERT_EQ(printers.jobs.size(), 3u) << command;
    EXPECT_EQ(printers.jobs[0].first, std::nullopt);
    EXPECT_EQ(printers.jobs[0].second, std::string("\x1bp\x00\x19\xfa", 5));
    EXPECT_EQ(printers.jobs[1].first, std::nullopt);
    EXPECT_EQ(printers.jobs[1].second, "");
    EXPECT_EQ(printers.jobs[2].first, "Kitchen");
    EXPECT_EQ(printers.jobs[2].second, "A");
  }
}

// Missing keys, wrong types, undecodable base64, non-object args, unknown commands and malformed
// envelopes each give their own text, and none of these cases reaches send_raw.
TEST(Commands, RefusalsCarryTheirExactTextAndPrintNothing) {
  FakePrinters printers;
  auto services = printers.services();
  const struct {
    std::string request;
    std::string error;
  } cases[] = {
      {R"({"cmd":"print_receipt","args":{}})",
       "command print_receipt missing required key dataBase64"},
      {R"({"cmd":"open_cash_drawer"})", "command open_cash_drawer missing required key dataBase64"},
      {R"({"cmd":"print_receipt","args":{"dataBase64":5}})",
       "invalid args `dataBase64` for command `print_receipt`: invalid type: integer `5`, "
       "expected a string"},
      {R"({"cmd":"print_receipt","args":{"dataBase64":null}})",
       "invalid args `dataBase64` for command `print_receipt`: invalid type: null, expected a "
       "string"},
      {R"({"cmd":"open_cash_drawer","args":{"printer":["a"],"dataBase64":""}})",
       "invalid args `printer` for command `open_cash_drawer`: invalid type: sequence, expected "
       "a string"},
      {R"({"cmd":"print_receipt","args":{"dataBase64":"QQ"}})", "Invalid padding"},
      {R"({"cmd":"print_receipt","args":{"dataBase64":"QQ==\n"}})", "Invalid symbol 10, offset 4."},
      {R"({"cmd":"print_receipt","args":[1]})",
       "invalid args for command `print_receipt`: invalid type: sequence, expected a map"},
      {R"({"cmd":"format_disk"})", "command format_disk not found"},
      {R"({"args":{}})", R"(invalid command call: expected {"cmd": name, "args": object})"},
      {"not json", R"(invalid command call: expected {"cmd": name, "args": object})"},
  };
  for (const auto& c : cases) {
    const json answer = call(services, c.request);
    EXPECT_EQ(answer["ok"], false) << c.request;
    EXPECT_EQ(answer["error"], c.error) << c.request;
  }
  EXPECT_TRUE(printers.jobs.empty());
}

TEST(Commands, PrinterFailuresReachThePageUnchanged) {
  FakePrinters printers;
  printers.refuse = "No printer selected and no printers installed";
  auto services = printers.services();
  const json answer = call(services, R"({"cmd":"print_receipt","args":{"dataBase64":"QQ=="}})");
  EXPECT_EQ(answer["error"], "No printer selected and no printers installed");
}

TEST(Commands, UpdateCheckAnswersFromItsTask) {
  FakePrinters printers;
  auto services = printers.services();
  EXPECT_EQ(call(services, R"({"cmd":"check_for_updates_manual"})")["error"],
            "no release server configured");
  // services is a local copy, so replacing its callback here does not touch the fake.
  services.check_for_updates = [](std::function<void(Result<bool>)> done) { done(true); };
  EXPECT_EQ(call(services, R"({"cmd":"check_for_updates_manual"})")["value"], true);
}

}  // namespace
}  // namespace kelvora
