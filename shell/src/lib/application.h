// The assembled program once it owns its display: the window "main" with its saved geometry,
// the page's commands, the menu, the start-up update check and the hand-over from a second
// launch. Start-up order and process exit live in app.cpp.
#pragma once

#include <filesystem>
#include <mutex>

#include "assets.h"
#include "commands.h"
#include "platform/platform.h"
#include "single_instance.h"
#include "window_state.h"

namespace kelvora {

platform::WindowConfig main_window_config();

class Application {
 public:
  Application(platform::Platform& platform, const AssetServer& assets, CommandServices services,
              std::filesystem::path state_file);

  // Creates the window from its configuration and the saved geometry (a saved position that
  // lies on no current monitor is dropped; size and states still apply).
  Result<void> open_main_window();
  // Installs the menu (a failure keeps the default one) and starts the start-up update check.
  void set_up(const std::function<void()>& start_update_check);
  // A second launch arrived: focus, then un-minimise, the window "main" if it exists.
  void hand_over(const HandOver& other);
  // Writes the window geometry kept while the program ran.
  void save_window_state();

  const WindowStates& window_states() const { return states_; }

 private:
  platform::Platform& platform_;
  const AssetServer& assets_;
  CommandServices services_;
  std::filesystem::path state_file_;
  WindowStates states_;
};

}  // namespace kelvora
