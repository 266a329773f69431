// The update routine behind the start-up check and the check_for_updates_manual command: ask
// the release endpoint, offer a newer release, download, verify, install, restart.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "result.h"

namespace kelvora {

struct UpdateSettings {
  std::string endpoint;    // URL of the release manifest
  std::string public_key;  // base64 of the minisign public-key file releases are signed for
  std::string current_version;
  std::string target;       // e.g. "linux-x86_64"
  std::string bundle_kind;  // e.g. "tar"
  std::filesystem::path install_dir;
};

// This build's settings: "<back-end address>/storage/v1/object/public/desktop-releases/
// latest.json", the build's key, version 2.5.3 and the directory of the running program.
UpdateSettings default_update_settings();

struct UpdateHooks {
  // The native question; true for "Install now". Waits for the answer.
  std::function<bool(const std::string& title, const std::string& text, const std::string& yes,
                     const std::string& no)>
      ask;
  // Replaces the running process with the newly installed program; does not return.
  std::function<void()> restart;
};

// false: no newer release; true: a newer release was offered and the person chose "Later".
// Verification comes before anything on disk changes; any failure leaves the program as it was.
Result<bool> check_for_updates(const UpdateSettings& settings, const UpdateHooks& hooks);

}  // namespace kelvora
