// Saved window geometry: ".window-state.json" in the program's configuration directory, one
// object per window label. Reading never fails (a bad file means "nothing saved").
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "result.h"

namespace kelvora {

struct WindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

using WindowStates = std::map<std::string, WindowState>;

struct MonitorArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

inline constexpr char kWindowStateFile[] = ".window-state.json";

// $XDG_CONFIG_HOME (or ~/.config) followed by the bundle identifier.
std::filesystem::path config_dir();

// Missing, unreadable or invalid file: empty. Entries that are not objects are skipped; a
// missing field keeps its default.
WindowStates read_window_states(const std::filesystem::path& file);

// Keeps the entries of other windows already in the file, replaces the given ones, and writes
// the file pretty-printed (creating the directory first), replacing it in one step.
Result<void> save_window_states(const std::filesystem::path& file, const WindowStates& states);

// Whether a window placed at this position would show on one of the current monitors.
bool position_on_monitors(const WindowState& state, const std::vector<MonitorArea>& monitors);

}  // namespace kelvora
