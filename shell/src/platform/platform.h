// The seam between the program and the desktop it runs on: one window with a web view, its
// menu bar, native boxes and the main loop. Everything behind it is platform code; everything
// in front of it (src/lib) is plain C++ that tests drive with a fake.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/assets.h"
#include "lib/menu.h"
#include "lib/result.h"
#include "lib/window_state.h"

namespace kelvora::platform {

struct WindowConfig {
  std::string label;
  std::string title;
  std::string url;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorated = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool developer_tools = false;
};

// What the page and the window ask of the program. All of them are called on the main thread.
struct WindowHandlers {
  // A request on the private scheme, by path.
  std::function<Asset(std::string_view path)> serve;
  // A bridge call from the page (JSON text); `reply` must be called exactly once, on the main
  // thread, with the JSON answer text.
  std::function<void(std::string request, std::function<void(std::string)> reply)> invoke;
  // The window was moved, resized, maximised or made full screen.
  std::function<void(const WindowState&)> geometry_changed;
};

struct Options {
  bool automation = false;  // allow a WebDriver session to drive the window (tests only)
};

class Platform {
 public:
  virtual ~Platform() = default;

  // `saved` overrides the configured size and states; its position is used only when
  // `restore_position` is set.
  virtual Result<void> create_window(const WindowConfig& config,
                                     const std::optional<WindowState>& saved, bool restore_position,
                                     WindowHandlers handlers) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<MonitorArea> monitors() const = 0;

  // Menu bar of the window, with the About panel filled from the menu's metadata. Returns an
  // error when the menu cannot be installed; the previous menu stays.
  virtual Result<void> install_menu(const MenuBar& menu) = 0;

  // Takes keyboard focus and raises the window, only if it is visible and not minimised.
  virtual void focus_window(std::string_view label) = 0;
  virtual void unminimize_window(std::string_view label) = 0;

  // A message box with one button; returns at once.
  virtual void show_message(const std::string& title, const std::string& text) = 0;
  // A question with a confirming and a cancelling button. Callable from any thread but the main
  // thread: it waits there until the person answers. True for the confirming button.
  virtual bool ask(const std::string& title, const std::string& text, const std::string& yes,
                   const std::string& no) = 0;

  // Runs `task` on the main thread (from any thread).
  virtual void post(std::function<void()> task) = 0;
  // Runs the main loop until the window closes or quit() is called.
  virtual void run() = 0;
  virtual void quit() = 0;
};

// The implementation for this desktop (GTK + WebKitGTK here). Fails when no display is there.
Result<std::unique_ptr<Platform>> make_platform(const Options& options);

}  // namespace kelvora::platform
