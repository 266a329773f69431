/*
 * Writes each warning as one line on standard error, serialized by a single mutex and flushed
 * immediately.
 */
#include "log.h"

#include <cstdio>
#include <mutex>

namespace kelvora {

void log_warning(std::string_view message) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  std::fprintf(stderr, "WARN app_lib: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

}  // namespace kelvora
