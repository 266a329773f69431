#include "application.h"

#include "identity.h"
#include "log.h"

namespace kelvora {

platform::WindowConfig main_window_config() {
  platform::WindowConfig c;
  c.label = kMainWindowLabel;
  c.title = kProductName;
  c.url = kStartUrl;
  c.width = 1280;
  c.height = 800;
  c.min_width = 1024;
  c.min_height = 640;
  return c;
}

Application::Application(platform::Platform& platform, const AssetServer& assets,
                         CommandServices services, std::filesystem::path state_file)
    : platform_(platform),
      assets_(assets),
      services_(std::move(services)),
      state_file_(std::move(state_file)),
      states_(read_window_states(state_file_)) {}

Result<void> Application::open_main_window() {
  std::optional<WindowState> saved;
  bool restore_position = false;
  if (auto it = states_.find(kMainWindowLabel); it != states_.end()) {
    saved = it->second;
    // A position on a monitor that is gone is dropped; size and states still apply.
    restore_position = position_on_monitors(*saved, platform_.monitors());
  }

  platform::WindowHandlers handlers;
  handlers.serve = [this](std::string_view path) { return assets_.serve(path); };
  handlers.invoke = [this](std::string request, std::function<void(std::string)> reply) {
    platform::Platform* platform = &platform_;
    handle_page_call(services_, request, [platform, reply](Result<nlohmann::json> result) {
      // Printer commands answer on the main thread before returning; the update command
      // answers from its task and is carried back to the main thread.
      std::string text = encode_reply(result);
      platform->post([reply, text = std::move(text)] { reply(text); });
    });
  };
  handlers.geometry_changed = [this](const WindowState& state) {
    states_[kMainWindowLabel] = state;
  };
  return platform_.create_window(main_window_config(), saved, restore_position,
                                 std::move(handlers));
}

void Application::set_up(const std::function<void()>& start_update_check) {
  auto menu = build_menu();
  if (!menu) {
    log_warning("menu: could not build (" + menu.error() + "); using the default");
  } else if (auto installed = platform_.install_menu(*menu); !installed) {
    log_warning("menu: could not install (" + installed.error() + "); falling back to the default");
  }
  if (start_update_check) start_update_check();
}

void Application::hand_over(const HandOver&) {
  platform_.post([this] {
    if (!platform_.has_window(kMainWindowLabel)) return;
    platform_.focus_window(kMainWindowLabel);
    platform_.unminimize_window(kMainWindowLabel);
  });
}

void Application::save_window_state() {
  if (states_.empty()) return;
  // Losing the geometry is not worth failing the exit for; the next start uses the defaults.
  (void)save_window_states(state_file_, states_);
}

}  // namespace kelvora
