// The relay's message and settings: stored text cannot add mail headers, and a broken
// settings file is an error rather than silence.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "outbox/relay.hpp"

using namespace kelvora::outbox;

TEST(OutboxRelay, StoredTextCannotAddHeaders) {
  // The recipient holds a CRLF followed by a Bcc line. The header block, which ends at the first
  // blank line, must not gain a Bcc header.
  std::string mail = compose("no-reply@k.test", "a@k.test\r\nBcc: evil@x.test", "signup", "123456");
  auto head = mail.substr(0, mail.find("\r\n\r\n"));
  EXPECT_EQ(head.find("\r\nBcc:"), std::string::npos) << head;
  EXPECT_NE(mail.find("Your code is 123456."), std::string::npos);
}

TEST(OutboxRelay, SettingsFileIsOptionalButMustBeUsable) {
  auto dir =
      std::filesystem::temp_directory_path() / ("kelvora-smtp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // With no smtp.json present the result is empty rather than an exception.
  EXPECT_FALSE(load_smtp_settings(dir.string()));
  struct Row {
    const char* json;
    bool ok;
  } rows[] = {
      {R"({"url": "smtp://127.0.0.1:25", "from": "no-reply@k.test"})", true},
      {R"({"url": "http://127.0.0.1:25", "from": "no-reply@k.test"})", false},
      {R"({"url": "smtp://127.0.0.1:25"})", false},
      {"not json", false},
  };
  for (auto& r : rows) {
    // Each row overwrites the file. A non-smtp scheme, a missing "from" or text that is not JSON
    // must each throw.
    std::ofstream(dir / "smtp.json") << r.json;
    if (r.ok)
      EXPECT_TRUE(load_smtp_settings(dir.string())) << r.json;
    else
      EXPECT_THROW(load_smtp_settings(dir.string()), std::runtime_error) << r.json;
  }
  // The user name and password are stripped from the address that relay_address returns, leaving
  // the scheme, host and port.
  EXPECT_EQ(relay_address({"smtp://user:pw@mail.test:587", "f@k.test", "", ""}),
            "smtp://mail.test:587");
  std::filesystem::remove_all(dir);
}
