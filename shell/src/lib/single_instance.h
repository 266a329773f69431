// At most one running program per user. The first launch listens on a socket in the user's
// private runtime directory; a later launch hands its arguments to it and exits.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kelvora {

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

// $XDG_RUNTIME_DIR/<bundle>_si.sock when that directory is private to this user; otherwise a
// directory under /tmp named with the user id, created 0700 and checked to be ours.
std::filesystem::path single_instance_socket_path();

class SingleInstance {
 public:
  enum class Role { Primary, Secondary, Unavailable };

  explicit SingleInstance(std::filesystem::path socket_path);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Secondary: another instance of this user took the hand-over; this launch should exit.
  // Primary: this process now listens. Unavailable: no socket could be set up; run without.
  Role claim(const HandOver& mine);

  // Primary only: accepts hand-overs on a background thread; `on_hand_over` runs there.
  void listen(std::function<void(HandOver)> on_hand_over);
  // Stops accepting hand-overs, waits for the listener to finish and frees the socket path.
  void stop();

 private:
  std::filesystem::path path_;
  int listen_fd_ = -1;
  int wake_fd_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace kelvora
