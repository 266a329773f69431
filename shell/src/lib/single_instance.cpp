/*
 * Lets one process per user own a Unix-domain socket, and lets later launches pass their arguments
 * to it. claim first tries to connect as a client. If a peer of the same user answers, claim sends
 * it a JSON object with args and cwd and returns Secondary. If nobody answers, claim unlinks any
 * stale socket file, then binds, listens and opens a wake pipe. listen then runs a background
 * thread that polls the listening socket and the pipe's read end. stop writes one byte to the
 * pipe, joins the thread, unlinks the path and closes all three descriptors. claim must come
 * first, because listen does nothing while listen_fd_ is -1.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "identity.h"
#include "log.h"

namespace kelvora {
namespace {

// Limit for one hand-over message. read_message stops reading once the collected data reaches this
// size, though the last chunk can take it up to 4095 bytes past it.
constexpr std::size_t kMaxMessage = 64 * 1024;

// Uses lstat rather than stat, so a symbolic link at the path is rejected instead of followed. The
// directory must belong to the real user and grant no group or other permission bits.
bool private_dir_of_mine(const std::filesystem::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Fails when the path plus its terminating NUL does not fit in sun_path. The memset leaves every
// unused byte of the address zero.
bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

// SO_PEERCRED gives the credentials the peer had when the connection was made. A failing
// getsockopt counts as a different user.
bool same_user_peer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// Sends until every byte is out, retrying after EINTR. MSG_NOSIGNAL turns a closed peer into a
// failed send instead of SIGPIPE. A send of zero bytes also returns false, so the loop cannot
// spin.
bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Collects bytes until the peer closes, an error occurs, 2 seconds pass with nothing to read, or
// kMaxMessage is reached. Whatever arrived is returned, possibly empty, and the caller's parse
// decides whether it is usable.
std::string read_message(int fd) {
  std::string data;
  char buf[4096];
  while (data.size() < kMaxMessage) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

}  // namespace

// Example: XDG_RUNTIME_DIR=/run/user/1000, owned by uid 1000 with mode 0700, gives
// /run/user/1000/<bundle id>_si.sock. A relative or foreign runtime directory falls back to
// /tmp/<bundle id>-<uid>. An empty result means neither could be used, and claim turns that into
// Unavailable.
std::filesystem::path single_instance_socket_path() {
  const std::string name = std::string(kBundleId) + "_si.sock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/' && private_dir_of_mine(runtime)) {
    return std::filesystem::path(runtime) / name;
  }
  const std::filesystem::path dir =
      std::filesystem::path("/tmp") / (std::string(kBundleId) + "-" + std::to_string(::getuid()));
  // EEXIST is accepted because an earlier run may have created the directory. The ownership and
  // mode check on the next line still rejects it if it is not private to this user.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!private_dir_of_mine(dir)) return {};
  return dir / name;
}

SingleInstance::SingleInstance(std::filesystem::path socket_path) : path_(std::move(socket_path)) {}

// Can run twice, since the destructor calls it again: the join happens only while the thread is
// joinable, and each descriptor is set to -1 after closing.
void SingleInstance::stop() {
  if (thread_.joinable()) {
    const char wake = 1;
    // One byte on the pipe wakes the listener's poll. The write's result is ignored because the
    // join follows either way.
    [[maybe_unused]] auto n = ::write(wake_fd_[1], &wake, 1);
    thread_.join();
  }
  // Only a process whose claim bound the socket removes the file, so a Secondary or Unavailable
  // instance leaves another instance's socket in place.
  if (listen_fd_ >= 0) ::unlink(path_.c_str());
  for (int* fd : {&listen_fd_, &wake_fd_[0], &wake_fd_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

SingleInstance::~SingleInstance() {
  stop();
}

SingleInstance::Role SingleInstance::claim(const HandOver& mine) {
  sockaddr_un addr{};
  if (path_.empty() || !fill_address(path_, addr)) return Role::Unavailable;

  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return Role::Unavailable;
  // A successful connect means a listener exists at this path, but its owner is checked before
  // anything is sent. The message is one compact JSON object with "args" and "cwd"; invalid UTF-8
  // is replaced rather than throwing.
  if (::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // Only hand over to our own user's instance.
    const bool handed =
        same_user_peer(client) &&
        write_all(client, nlohmann::json{{"args", mine.args}, {"cwd", mine.cwd}}.dump(
                              -1, ' ', false, nlohmann::json::error_handler_t::replace));
    ::close(client);
    // A listener that would not take the message makes this launch Unavailable, so no second
    // primary is set up beside a live one.
    if (handed) return Role::Secondary;
    return Role::Unavailable;
  }
  ::close(client);

  // Nobody answers: a socket file left behind by an instance that died is removed.
  ::unlink(path_.c_str());
  // Reached when connect fails, for example ECONNREFUSED for a file with no listener, or ENOENT.
  // The unlink above clears a leftover file so that bind can create it again.
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return Role::Unavailable;
  // Setting umask to 077 for the duration of bind makes the socket file owner-only. The old mask
  // is restored right after because umask is process-wide.
  const mode_t old_mask = ::umask(077);
  const int bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old_mask);
  // The wake pipe is created here, so a Primary result always comes with a pipe for stop to write
  // to. Any failing step closes the socket and resets listen_fd_, so stop will not unlink the
  // path.
  if (bound != 0 || ::listen(listen_fd_, 8) != 0 || ::pipe2(wake_fd_, O_CLOEXEC) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    return Role::Unavailable;
  }
  return Role::Primary;
}

void SingleInstance::listen(std::function<void(HandOver)> on_hand_over) {
  if (listen_fd_ < 0) return;
  // The thread captures this, so the object must outlive the thread. stop, which the destructor
  // also runs, joins it before closing the descriptors.
  thread_ = std::thread([this, on_hand_over = std::move(on_hand_over)] {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
      // Waits with no timeout, so the loop wakes only for a connection or for stop's byte. Any
      // poll error other than EINTR ends the thread.
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // A wake event wins even when a connection is pending at the same moment.
      if (fds[1].revents != 0) return;
      const int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      // A failed accept, such as a client that already gave up, is skipped and the loop keeps
      // serving.
      if (peer < 0) continue;
      if (!same_user_peer(peer)) {
        log_warning("single instance: refused a hand-over from another user");
        ::close(peer);
        continue;
      }
      // Parses without exceptions. An empty, truncated or non-JSON message gives a discarded
      // value, which is not an object, so handed stays empty.
      const auto msg = nlohmann::json::parse(read_message(peer), nullptr, false);
      ::close(peer);
      // Non-string array entries are dropped and a missing cwd stays empty. The callback runs even
      // for an empty hand-over, and it runs on this background thread.
      HandOver handed;
      if (msg.is_object()) {
        if (msg.contains("args") && msg["args"].is_array()) {
          for (const auto& a : msg["args"]) {
            if (a.is_string()) handed.args.push_back(a.get<std::string>());
          }
        }
        if (msg.contains("cwd") && msg["cwd"].is_string()) handed.cwd = msg["cwd"];
      }
      on_hand_over(std::move(handed));
    }
  });
}

}  // namespace kelvora
