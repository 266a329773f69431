/*
 * SingleInstance.claim makes the first launch Primary at a socket path and a later launch
 * Secondary. The Secondary hands its arguments and working directory to the listener the primary
 * installed. A leftover socket file from an instance that is gone does not stop the next launch
 * from becoming Primary. single_instance_socket_path uses XDG_RUNTIME_DIR only when it is private
 * to the user, and otherwise a per-user 0700 directory under /tmp.
 */
#include "lib/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, SecondLaunchHandsOverAndTheFirstHearsIt) {
  // The process id keeps parallel runs apart, and remove_all clears leftovers from an earlier run.
  const fs::path dir = fs::temp_directory_path() / ("kelvora-si-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path socket = dir / "test_si.sock";

  std::mutex lock;
  std::condition_variable heard;
  std::vector<HandOver> received;
  {
    SingleInstance first(socket);
    ASSERT_EQ(first.claim({{"kelvora-pos"}, "/"}), SingleInstance::Role::Primary);
    struct stat st {};
    ASSERT_EQ(::stat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "socket is private to its user";
    first.listen([&](HandOver h) {
      std::lock_guard g(lock);
      received.push_back(std::move(h));
      heard.notify_all();
    });

    SingleInstance second(socket);
    EXPECT_EQ(second.claim({{"kelvora-pos", "--flag"}, "/home/shop"}),
              SingleInstance::Role::Secondary);
    // The handover can arrive after claim returns, so the test waits up to five seconds under the
    // lock the listener also takes. wait_for returns false on timeout.
    std::unique_lock g(lock);
    ASSERT_TRUE(heard.wait_for(g, std::chrono::seconds(5), [&] { return !received.empty(); }));
    EXPECT_EQ(received[0].args, (std::vector<std::string>{"kelvora-pos", "--flag"}));
    EXPECT_EQ(received[0].cwd, "/home/shop");
  }

  // The first instance is gone (as after a crash, its socket file may stay): the next launch
  // takes over.
  SingleInstance third(socket);
  EXPECT_EQ(third.claim({{"kelvora-pos"}, "/"}), SingleInstance::Role::Primary);
  fs::remove_all(dir);
}

TEST(SingleInstance, SocketLivesInAPrivateDirectory) {
  const fs::path runtime = fs::temp_directory_path() / ("kelvora-rt-" + std::to_string(::getpid()));
  fs::remove_all(runtime);
  fs::create_directories(runtime);
  const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";

  ::chmod(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(single_instance_socket_path(), runtime / "com.kelvora.pos_si.sock");

  // A runtime directory others can enter is not used; the per-user fallback under /tmp is.
  ::chmod(runtime.c_str(), 0755);
  const fs::path fallback = single_instance_socket_path();
  // The fallback directory carries the user id and is created with mode 0700 by the call itself.
  EXPECT_EQ(fallback.parent_path(), fs::path("/tmp/com.kelvora.pos-" + std::to_string(::getuid())));
  struct stat st {};
  ASSERT_EQ(::stat(fallback.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  if (saved.empty()) {
    ::unsetenv("XDG_RUNTIME_DIR");
  } else {
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  }
  fs::remove_all(runtime);
}

}  // namespace
}  // namespace kelvora
