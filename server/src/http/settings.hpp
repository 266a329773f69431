// Server settings from command-line flags, falling back to environment variables.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kelvora::http {

struct Settings {
  std::string command = "serve";  // "serve", "demo", "outbox" or "import-releases"
  std::string data_dir = "./kelvora-data";
  std::string listen = "127.0.0.1:54321";
  std::string static_dir;                    // empty: no static hosting
  std::vector<std::string> allowed_origins;  // besides the desktop program's own origin
  std::size_t body_limit = 1024 * 1024;
  int threads = 0;  // 0: chosen from the machine
  // import-releases: the directory the release script publishes to
  std::string import_from = "var/storage/desktop-releases";
};

struct SettingsResult {
  Settings settings;
  std::string error;  // non-empty: usage problem to print
  bool help = false;
};

// Flags win over KELVORA_DATA_DIR, KELVORA_LISTEN, KELVORA_STATIC_DIR, KELVORA_ALLOWED_ORIGINS,
// KELVORA_BODY_LIMIT.
SettingsResult parse_settings(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace kelvora::http
