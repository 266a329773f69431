// The whole update routine: manifest over HTTP, the question, download, minisign check and the
// swap of a real install tree. Keys and signatures are made by the minisign tool in the test.
#include "lib/update.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "lib/install_tree.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes through the stream buffer, so binary archives and signatures
// come back unchanged.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates any missing parent directories first, so one call can place a file deep inside a fresh
// tree; an existing file is truncated and rewritten.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// ASSERT_EQ inside a void helper returns only from this helper, not from the calling test, so the
// failure is recorded and the caller carries on; the command text is added to the failure message.
void sh(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Every file and link under `root` with its contents, to show a tree did not change.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // A std::map keyed by relative path, so two snapshots compare equal regardless of iteration
  // order.
  std::map<std::string, std::string> files;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    const auto rel = fs::relative(e.path(), root).string();
    // The symlink check comes first because is_regular_file follows links; a link is recorded by
    // its target text and never read through.
    if (e.is_symlink()) {
      files[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      files[rel] = read_file(e.path());
    } else {
      files[rel] = "<dir>";
    }
  }
  return files;
}

// A loopback HTTP/1.1 server with canned answers per path; it remembers what was asked.
class HttpServer {
 public:
  // sin_port is left zero by the value-initialised address, so the kernel picks a free port, and
  // getsockname reads it back; the serving thread starts only once port_ is known.
  HttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0) {
      throw std::runtime_error("cannot listen");
    }
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // stopping_ is set before the socket is shut down, so when the blocked accept fails the loop
  // sees the flag and exits instead of retrying; join waits for that exit.
  ~HttpServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // A later call for the same path replaces the earlier status and body, which is how tests switch
  // answers between steps.
  void answer(const std::string& path, int status, std::string body) {
    std::lock_guard g(lock_);
    routes_[path] = {status, std::move(body)};
  }
  // Returns a copy taken under the lock, since the server thread may be appending at the same
  // time.
  std::vector<std::string> requests() {
    std::lock_guard g(lock_);
    return requests_;
  }

 private:
  // Handles one connection at a time: it reads only the headers, takes the path from the request
  // line, looks up a canned answer and closes the connection after replying.
  void serve() {
    while (!stopping_) {
      const int peer = ::accept(fd_, nullptr, nullptr);
      if (peer < 0) continue;
      std::string request;
      char buf[4096];
      // Stops at the blank line ending the headers, or when the peer closes or errors; any request
      // body is ignored.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      // The path lies between the first two spaces, e.g. "GET /latest.json HTTP/1.1" gives
      // first_space 3 and path "/latest.json".
      const auto first_space = request.find(' ');
      const auto path =
          request.substr(first_space + 1, request.find(' ', first_space + 1) - first_space - 1);
      // Paths with no route get 404 "not found", and every path is logged, including those that
      // get 404.
      int status = 404;
      std::string body = "not found";
      {
        std::lock_guard g(lock_);
        requests_.push_back(path);
        if (auto it = routes_.find(path); it != routes_.end()) {
          std::tie(status, body) = it->second;
        }
      }
      // A 204 is sent with no body and no Content-Length; every other status sends a length plus
      // Connection: close so the client knows where the body ends.
      if (status == 204) body.clear();
      std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n";
      if (status != 204) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
      const std::string response = head + "\r\n" + body;
      std::size_t sent = 0;
      // Loops because send may write only part of the response; MSG_NOSIGNAL keeps a client that
      // hung up from raising SIGPIPE in the test process.
      while (sent < response.size()) {
        const ssize_t n =
            ::send(peer, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(peer);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  // Atomic because the destructor writes it on the test thread while serve reads it on the server
  // thread.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  // Guards routes_ and requests_, which both threads touch.
  std::mutex lock_;
  // Request path to (status, body) as last set by answer.
  std::map<std::string, std::pair<int, std::string>> routes_;
  // Every requested path in arrival order.
  std::vector<std::string> requests_;
};

class UpdateTest : public ::testing::Test {
 protected:
  // Both key pairs are made once per test binary, in a directory named after the process id; -W
  // creates them without a password so signing needs no input.
  static void SetUpTestSuite() {
    keys_ = fs::temp_directory_path() / ("kelvora-update-keys-" + std::to_string(::getpid()));
    fs::remove_all(keys_);
    fs::create_directories(keys_);
    for (const char* name : {"release", "other"}) {
      sh("minisign -G -W -p " + (keys_ / name).string() + ".pub -s " + (keys_ / name).string() +
         ".key >/dev/null");
    }
  }
  static void TearDownTestSuite() { fs::remove_all(keys_); }

  // Each test gets its own directory named after the test, holding an installed tree at version
  // 2.5.3 with an install marker and old resource data.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kelvora-update-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    install_ = dir_ / "opt" / "kelvora-pos";
    write_file(install_ / "kelvora-pos", "#!/bin/sh\necho 2.5.3\n");
    fs::permissions(install_ / "kelvora-pos", fs::perms::owner_all, fs::perm_options::add);
    // Marks the tree as installed from a release; ABuildTreeNeverReplacesItself removes it to get
    // the refusal.
    write_file(install_ / kInstallMarker, "");
    write_file(install_ / "resources" / "app.dat", "old data");

    // Must match the manifest path that publish serves.
    settings_.endpoint = server_.url("/storage/v1/object/public/desktop-releases/latest.json");
    // The key is given as the base64 of the whole .pub file, the same encoding used for
    // signatures.
    settings_.public_key = base64_file(keys_ / "release.pub");
    settings_.current_version = "2.5.3";
    settings_.target = "linux-x86_64";
    // The manifest written by publish lists the build under "linux-x86_64-tar".
    settings_.bundle_kind = "tar";
    settings_.install_dir = install_;

    // Records the title, text and both button labels joined by "|", and returns answer_install_,
    // where true means install now.
    hooks_.ask = [this](const std::string& title, const std::string& text, const std::string& yes,
                        const std::string& no) {
      questions_.push_back(title + "|" + text + "|" + yes + "|" + no);
      return answer_install_;
    };
    // Counts restart requests instead of restarting anything.
    hooks_.restart = [this] { ++restarts_; };
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the encoding to a ".b64" file beside the input; -w0 disables line wrapping so the
  // result is one line.
  static std::string base64_file(const fs::path& p) {
    const fs::path out = p.string() + ".b64";
    sh("base64 -w0 " + p.string() + " > " + out.string());
    return read_file(out);
  }

  // A release tree packed as tar.gz, signed with `key`; returns the archive bytes and signature.
  std::pair<std::string, std::string> release(const std::string& version, const char* key,
                                              bool legacy = false) {
    // The release tree lives under dir_, so TearDown removes it; tar packs "." so entries are
    // relative to the tree root.
    const fs::path tree = dir_ / ("release-" + version);
    write_file(tree / "kelvora-pos", "#!/bin/sh\necho " + version + "\n");
    fs::permissions(tree / "kelvora-pos", fs::perms::owner_all, fs::perm_options::add);
    write_file(tree / "resources" / "app.dat", "new data " + version);
    const fs::path archive = dir_ / ("release-" + version + ".tar.gz");
    sh("tar -czf " + archive.string() + " -C " + tree.string() + " .");
    return {read_file(archive), sign(archive, key, legacy)};
  }

  // "-l" asks minisign for a legacy signature; the trusted comment is fixed, and the returned
  // string is the base64 of the whole .minisig file.
  std::string sign(const fs::path& file, const char* key, bool legacy = false) {
    sh("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (keys_ / key).string() +
       ".key -m " + file.string() + " -x " + file.string() + ".minisig -t 'kelvora release' " +
       ">/dev/null");
    return base64_file(file.string() + ".minisig");
  }

  // Both routes are overwritten, so each call replaces whatever release an earlier step published;
  // the archive path is always the same.
  void publish(const std::string& version, const std::string& archive,
               const std::string& signature) {
    server_.answer("/releases/kelvora-pos.tar.gz", 200, archive);
    server_.answer("/storage/v1/object/public/desktop-releases/latest.json", 200,
                   R"({"version":")" + version + R"(","notes":"Faster receipts",)" +
                       R"("pub_date":"2026-12-10T09:00:00Z","platforms":{"linux-x86_64-tar":)" +
                       R"({"url":")" + server_.url("/releases/kelvora-pos.tar.gz") +
                       R"(","signature":")" + signature + R"("}}})");
  }

  // True if the archive path was asked for at any point in this test, even when the answer was a
  // 404.
  bool archive_requested() {
    for (const auto& r : server_.requests()) {
      if (r == "/releases/kelvora-pos.tar.gz") return true;
    }
    return false;
  }

  // Shared by every test in the suite and set once in SetUpTestSuite.
  inline static fs::path keys_;
  HttpServer server_;
  fs::path dir_;
  fs::path install_;
  UpdateSettings settings_;
  UpdateHooks hooks_;
  bool answer_install_ = true;
  std::vector<std::string> questions_;
  int restarts_ = 0;
};

// The versions are equal, older, a pre-release of the current one and much older, so none counts
// as newer; the result is ok and false each time.
TEST_F(UpdateTest, NothingNewerMeansNoQuestionAndNoDownload) {
  auto [archive, signature] = release("2.5.3", "release");
  for (const char* version : {"2.5.3", "2.5.2", "2.5.3-rc.1", "1.0.0"}) {
    publish(version, archive, signature);
    auto result = check_for_updates(settings_, hooks_);
    ASSERT_TRUE(result.ok()) << version << ": " << result.error();
    EXPECT_FALSE(*result) << version;
  }
  // A 204 with no manifest also counts as nothing new.
  server_.answer("/storage/v1/object/public/desktop-releases/latest.json", 204, "");
  auto result = check_for_updates(settings_, hooks_);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(*result);
  EXPECT_TRUE(questions_.empty());
  EXPECT_FALSE(archive_requested());
}

TEST_F(UpdateTest, CheckFailuresAreReported) {
  const std::string manifest = "/storage/v1/object/public/desktop-releases/latest.json";
  server_.answer(
      manifest, 200,
      R"({"version":"3.0.0","platforms":{"darwin-x86_64":{"url":"u","signature":"s"}}})");
  auto missing = check_for_updates(settings_, hooks_);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "the platform `linux-x86_64` was not found in the response `platforms` object");

  server_.answer(manifest, 500, "upstream down");
  auto failing = check_for_updates(settings_, hooks_);
  ASSERT_FALSE(failing.ok());
  EXPECT_EQ(failing.error(), "Could not fetch a valid release JSON from the remote");

  UpdateSettings unreachable = settings_;
  // Port 1 on loopback is expected to refuse the connection, and the error must name the address.
  unreachable.endpoint = "http://127.0.0.1:1/latest.json";
  auto down = check_for_updates(unreachable, hooks_);
  ASSERT_FALSE(down.ok());
  EXPECT_NE(down.error().find("127.0.0.1:1"), std::string::npos) << down.error();

  // An empty public key must fail the check before anyone is asked.
  UpdateSettings no_key = settings_;
  no_key.public_key.clear();
  EXPECT_FALSE(check_for_updates(no_key, hooks_).ok());
  EXPECT_TRUE(questions_.empty());
}

// A true result means an update was found, even though the user chose Later; nothing is fetched
// and the tree is untouched.
TEST_F(UpdateTest, LaterAnswersTrueAndDownloadsNothing) {
  auto [archive, signature] = release("2.6.0", "release");
  publish("2.6.0", archive, signature);
  answer_install_ = false;
  const auto before = snapshot(install_);
  auto result = check_for_updates(settings_, hooks_);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(*result);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0],
            "Update available|Kelvora POS 2.6.0 is available (you have 2.5.3).\nInstall and "
            "restart now?|Install now|Later");
  EXPECT_FALSE(archive_requested());
  EXPECT_EQ(snapshot(install_), before);
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateTest, BadDownloadsAndSignaturesLeaveTheTreeAlone) {
  auto [archive, signature] = release("2.6.0", "release");
  auto [foreign_archive, foreign_signature] = release("2.7.0", "other");
  const auto before = snapshot(install_);
  // "other key" is a valid signature by the wrong key; "signature of another file" uses the right
  // key on the wrong bytes; "tampered archive" appends one byte.
  const struct {
    const char* name;
    std::string archive;
    std::string signature;
    int status;
    std::string error;  // expected text, or a part of it
  } cases[] = {
      {"missing archive", archive, signature, 404, "Download request failed with status: 404"},
      {"other key", foreign_archive, foreign_signature, 200, "not the release key"},
      {"tampered archive", archive + "x", signature, 200, "does not match the archive"},
      {"signature of another file", foreign_archive, signature, 200, "does not match"},
      {"signature not base64", archive, "not base64!", 200, "cannot be decoded"},
  };
  for (const auto& c : cases) {
    publish("2.6.0", c.archive, c.signature);
    // publish has just reset the archive route to 200, so only the failing-status case overrides
    // it afterwards.
    if (c.status != 200) server_.answer("/releases/kelvora-pos.tar.gz", c.status, "gone");
    auto result = check_for_updates(settings_, hooks_);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_NE(result.error().find(c.error), std::string::npos) << c.name << ": " << result.error();
    EXPECT_EQ(snapshot(install_), before) << c.name;
  }
  EXPECT_EQ(restarts_, 0);
  // Nothing staged is left beside the tree.
  EXPECT_EQ(std::distance(fs::directory_iterator(install_.parent_path()), {}), 1);
}

TEST_F(UpdateTest, GoodReleaseReplacesTheTreeAndRestarts) {
  // The second pass updates from 2.6.0 to 2.7.0 with a legacy signature; current_version is set by
  // hand because the fake restart changes nothing.
  for (bool legacy : {false, true}) {
    const std::string version = legacy ? "2.7.0" : "2.6.0";
    settings_.current_version = legacy ? "2.6.0" : "2.5.3";
    auto [archive, signature] = release(version, "release", legacy);
    publish(version, archive, signature);
    auto result = check_for_updates(settings_, hooks_);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(read_file(install_ / "resources" / "app.dat"), "new data " + version);
    EXPECT_TRUE(fs::exists(install_ / kInstallMarker)) << "the new tree can update again";
    EXPECT_EQ(std::distance(fs::directory_iterator(install_.parent_path()), {}), 1)
        << "the old tree is removed";
  }
  // One restart per successful install.
  EXPECT_EQ(restarts_, 2);
}

TEST_F(UpdateTest, ArchivesThatLeaveTheTreeAreRefused) {
  // A tree whose archive also holds an entry outside it.
  const fs::path inner = dir_ / "evil" / "inner";
  write_file(inner / "kelvora-pos", "#!/bin/sh\n");
  write_file(dir_ / "evil" / "outside.txt", "escaped");
  const struct {
    const char* name;
    std::string make;
  } cases[] = {
      {"dot-dot path", "tar -P -czf {out} -C " + inner.string() + " ./kelvora-pos ../outside.txt"},
      {"absolute path", "tar -P -czf {out} " + (dir_ / "evil" / "outside.txt").string()},
      {"link out of the tree", "ln -sfn ../../../../etc " + (inner / "etc").string() +
                                   " && tar -czf {out} -C " + inner.string() + " ."},
  };
  const auto before = snapshot(install_);
  for (const auto& c : cases) {
    // Pointer difference gives the case index, e.g. "evil-0.tar.gz" for the first case.
    const fs::path out = dir_ / (std::string("evil-") + std::to_string(&c - cases) + ".tar.gz");
    std::string command = c.make;
    // Replaces the five characters of "{out}" with the archive path.
    command.replace(command.find("{out}"), 5, out.string());
    sh(command);
    publish("2.6.0", read_file(out), sign(out, "release"));
    // Taken per case to show nothing was written beside the install tree either.
    const auto parent_before = snapshot(dir_ / "opt");
    auto result = check_for_updates(settings_, hooks_);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_NE(result.error().find("refused"), std::string::npos)
        << c.name << ": " << result.error();
    EXPECT_EQ(snapshot(install_), before) << c.name;
    EXPECT_EQ(snapshot(dir_ / "opt"), parent_before) << c.name;
  }
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateTest, ABuildTreeNeverReplacesItself) {
  // Without the marker the tree counts as a build tree, and the update must be refused.
  fs::remove(install_ / kInstallMarker);
  auto [archive, signature] = release("2.6.0", "release");
  publish("2.6.0", archive, signature);
  auto result = check_for_updates(settings_, hooks_);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("not installed from a release"), std::string::npos);
  EXPECT_EQ(restarts_, 0);
}

}  // namespace
}  // namespace kelvora
