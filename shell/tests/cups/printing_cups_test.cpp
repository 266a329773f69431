// Printing against a real, private print server: which queue a job reaches, that its bytes and
// title arrive unchanged, and how listing and printing behave when the server is missing.
// Each test process starts its own server with tests/support/test-cups and stops it at the end.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/printing.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

struct CommandOutput {
  int status = -1;
  std::string out;
};

std::string shell_quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

CommandOutput run(const std::string& command) {
  CommandOutput result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) result.out += buffer.data();
  result.status = ::pclose(pipe);
  return result;
}

CommandOutput test_cups(const std::string& args) {
  return run(shell_quote(KELVORA_TEST_CUPS) + " " + args);
}

std::optional<Bytes> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A captured job appears whole (the backend renames it into place); wait for it.
std::optional<Bytes> wait_for_capture(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return read_file(path);
}

std::string as_text(const std::optional<Bytes>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

int count_jobs(int which) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs(&jobs, nullptr, 0, which);
  cupsFreeJobs(count, jobs);
  return count;
}

// Jobs of earlier tests may still be finishing; a job left waiting never does.
bool queues_drain() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (count_jobs(CUPS_WHICHJOBS_ACTIVE) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct Queue {
  const char* name;
  const char* description;
};

// Listed in queue-name order, which is the order CUPS hands destinations out in.
constexpr Queue kQueues[] = {
    {"a_front", "Front Desk"},
    {"b_kitchen", "  Kitchen\t "},
    {"c_twin", "Twin"},
    {"d_twin", "Twin"},
    {"e_bare", ""},
};

class PrintServer : public ::testing::Environment {
 public:
  static inline fs::path dir;
  static inline std::string socket;

  static fs::path capture(const std::string& queue) { return dir / "out" / queue; }

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a private print server needs root";
    std::string pattern = (fs::temp_directory_path() / "kelvora-cups-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    const auto started = test_cups("start " + shell_quote(dir.string()));
    ASSERT_EQ(started.status, 0) << started.out;
    socket = started.out.substr(0, started.out.find('\n'));
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    cupsSetServer(socket.c_str());
    for (const Queue& q : kQueues) {
      const auto added =
          test_cups("add-queue " + shell_quote(dir.string()) + " " + q.name + " " +
                    shell_quote(q.description) + " " + shell_quote(capture(q.name).string()));
      ASSERT_EQ(added.status, 0) << q.name << ": " << added.out;
    }
    // The server's own default is not the first queue; printing without a name must still
    // take the first one.
    ASSERT_EQ(run("lpadmin -h " + shell_quote(socket) + " -d d_twin").status, 0);
  }

  void TearDown() override {
    if (dir.empty()) return;
    test_cups("stop " + shell_quote(dir.string()));
    if (!::testing::UnitTest::GetInstance()->Passed()) {
      std::fprintf(stderr, "print server logs kept in %s/log\n", dir.c_str());
      return;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

[[maybe_unused]] const auto* const kServer = ::testing::AddGlobalTestEnvironment(new PrintServer);

// Each test gets its own TMPDIR, so it can see that printing leaves no staging files behind.
class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    std::string pattern = (fs::temp_directory_path() / "kelvora-staging-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    tmpdir_ = pattern;
    ::setenv("TMPDIR", tmpdir_.c_str(), 1);
    for (const Queue& q : kQueues) {
      fs::remove(PrintServer::capture(q.name));
      fs::remove(PrintServer::capture(q.name).string() + ".title");
    }
  }

  void TearDown() override {
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(tmpdir_, ignored);
  }

  bool staging_is_empty() const { return fs::is_empty(tmpdir_); }

  fs::path tmpdir_;
  std::optional<std::string> old_tmpdir_;
};

TEST_F(PrintingTest, ListsTrimmedDescriptionsInDestinationOrder) {
  const std::vector<std::string> expected = {"Front Desk", "Kitchen", "Twin", "Twin", ""};
  EXPECT_EQ(list_printers(), expected);
  EXPECT_EQ(first_printer(), "Front Desk");

  const auto entries = read_printers();
  ASSERT_EQ(entries.size(), std::size(kQueues));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].queue_name, kQueues[i].name);
  }
}

TEST_F(PrintingTest, DeliversExactBytesToTheChosenQueue) {
  struct Case {
    const char* label;
    std::optional<std::string> printer;
    const char* queue;
    Bytes bytes;
  };
  const Case cases[] = {
      {"no name takes the first queue, not the server default",
       std::nullopt,
       "a_front",
       {0x1b, 0x40, 'H', 'i', 0x00, '\n', 0x1d, 0x56, 0x00, 0xff}},
      {"exact name, matched after trimming", "Kitchen", "b_kitchen", {0x00, 0xff, 0x0d, 0x0a}},
      {"a shared name takes the first of its queues",
       "Twin",
       "c_twin",
       {0x1b, 0x70, 0x00, 0x19, 0xfa}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto sent = send_raw(c.printer, c.bytes);
    ASSERT_TRUE(sent.ok()) << sent.error();
    EXPECT_TRUE(staging_is_empty());

    const fs::path out = PrintServer::capture(c.queue);
    EXPECT_EQ(wait_for_capture(out), c.bytes) << as_text(read_file(out));
    EXPECT_EQ(as_text(read_file(out.string() + ".title")), kJobTitle);
    for (const Queue& q : kQueues) {
      if (q.name != std::string(c.queue)) {
        EXPECT_FALSE(fs::exists(PrintServer::capture(q.name))) << q.name;
      }
    }
    fs::remove(out);
  }
}

TEST_F(PrintingTest, UnknownNameSubmitsNothing) {
  const int jobs_before = count_jobs(CUPS_WHICHJOBS_ALL);
  for (const char* name : {"Nobody", "  Kitchen\t ", "front desk", "Twin "}) {
    SCOPED_TRACE(name);
    const auto sent = send_raw(std::string(name), Bytes{'x'});
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), kNoPrinterText);
  }
  EXPECT_EQ(count_jobs(CUPS_WHICHJOBS_ALL), jobs_before);
  EXPECT_TRUE(staging_is_empty());
}

// The print service refuses a document of zero bytes, however it is submitted; the refusal
// must come back as a failure, on one line, without a job left waiting in the queue.
TEST_F(PrintingTest, EmptyStreamIsRefusedByTheServerAndReported) {
  const auto sent = send_raw(std::nullopt, {});
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().rfind("cupsPrintFile failed: ", 0), 0u) << sent.error();
  EXPECT_EQ(sent.error().find('\n'), std::string::npos);
  EXPECT_TRUE(queues_drain());
  EXPECT_TRUE(staging_is_empty());
  EXPECT_FALSE(fs::exists(PrintServer::capture("a_front")));
}

TEST_F(PrintingTest, StagingFailureCarriesTheSystemError) {
  const int jobs_before = count_jobs(CUPS_WHICHJOBS_ALL);
  ::setenv("TMPDIR", (tmpdir_ / "missing").c_str(), 1);
  const auto sent = send_raw(std::nullopt, Bytes{'x'});
  ASSERT_FALSE(sent.ok());
  EXPECT_NE(sent.error().find("No such file or directory"), std::string::npos) << sent.error();
  EXPECT_EQ(count_jobs(CUPS_WHICHJOBS_ALL), jobs_before);
}

TEST_F(PrintingTest, SeesQueueChangesOnTheNextCall) {
  const std::string dir = shell_quote(PrintServer::dir.string());
  const std::string out = shell_quote(PrintServer::capture("f_late").string());
  ASSERT_EQ(test_cups("add-queue " + dir + " f_late Late " + out).status, 0);
  EXPECT_EQ(list_printers().back(), "Late");
  ASSERT_TRUE(send_raw(std::string("Late"), Bytes{'1'}).ok());
  EXPECT_EQ(wait_for_capture(PrintServer::capture("f_late")), Bytes{'1'});

  // A description changed after the page stored the old one.
  ASSERT_EQ(test_cups("add-queue " + dir + " f_late Later " + out).status, 0);
  const auto sent = send_raw(std::string("Late"), Bytes{'2'});
  EXPECT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), kNoPrinterText);

  ASSERT_EQ(test_cups("remove-queue " + dir + " f_late").status, 0);
  EXPECT_EQ(list_printers().size(), std::size(kQueues));
}

// Nothing listening where the client looks: the same as a print service that is not running.
TEST(PrintingWithoutServer, ListsNothingAndRefusesToPrint) {
  const fs::path nowhere = fs::temp_directory_path() / "kelvora-no-cups" / "cups.sock";
  cupsSetServer(nowhere.c_str());
  const auto printers = list_printers();
  const auto first = first_printer();
  const auto sent = send_raw(std::nullopt, Bytes{'x'});
  cupsSetServer(PrintServer::socket.empty() ? nullptr : PrintServer::socket.c_str());

  EXPECT_TRUE(printers.empty());
  EXPECT_EQ(first, std::nullopt);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), kNoPrinterText);
}

}  // namespace
}  // namespace kelvora
