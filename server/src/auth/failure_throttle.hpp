// Recent failures per key (a sign-in address, a second-factor id): once a key has too many
// within the window it is refused until they age out, so secrets cannot be guessed at the
// server's full speed. Kept in memory, per server process.
#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kelvora::auth {

class FailureThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  FailureThrottle(std::size_t max_failures, Clock::duration window)
      : max_failures_(max_failures), window_(window) {}

  bool blocked(const std::string& key) {
    std::lock_guard lk(mu_);
    auto& q = failures_[key];
    prune(q);
    return q.size() >= max_failures_;
  }
  void failed(const std::string& key) {
    std::lock_guard lk(mu_);
    auto& q = failures_[key];
    prune(q);
    q.push_back(Clock::now());
    if (failures_.size() > 100000) failures_.clear();  // bound memory under a spray of keys
  }
  void succeeded(const std::string& key) {
    std::lock_guard lk(mu_);
    failures_.erase(key);
  }

 private:
  void prune(std::deque<Clock::time_point>& q) const {
    const auto limit = Clock::now() - window_;
    while (!q.empty() && q.front() < limit) q.pop_front();
  }

  const std::size_t max_failures_;
  const Clock::duration window_;
  std::mutex mu_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> failures_;
};

}  // namespace kelvora::auth
