/*
 * Reads and writes per-window geometry as a JSON object keyed by window label, and tests whether a
 * saved position would still show on a monitor. Reading parses without exceptions and copies into
 * a default WindowState only the fields that have the right JSON type and range. Saving reads the
 * existing file first and overwrites only the given labels. It then writes a sibling .tmp file and
 * renames it over the original.
 */
#include "window_state.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "identity.h"

namespace kelvora {
namespace {

using nlohmann::json;

// Leaves field untouched unless the key is present with the matching JSON kind and a value that
// fits 32 bits. For example, "width": -5 is not unsigned, and "x": 3000000000 exceeds INT32_MAX,
// so both keep their defaults.
template <typename T>
void read_field(const json& obj, const char* key, T& field) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) field = it->get<bool>();
  } else if constexpr (std::is_unsigned_v<T>) {
    if (it->is_number_unsigned() && it->get<std::uint64_t>() <= UINT32_MAX) field = it->get<T>();
  } else {
    if (it->is_number_integer() && it->get<std::int64_t>() >= INT32_MIN &&
        it->get<std::int64_t>() <= INT32_MAX) {
      field = it->get<T>();
    }
  }
}

json to_json(const WindowState& s) {
  return json{{"width", s.width},
              {"height", s.height},
              {"x", s.x},
              {"y", s.y},
              {"prev_x", s.prev_x},
              {"prev_y", s.prev_y},
              {"maximized", s.maximized},
              {"visible", s.visible},
              {"decorated", s.decorated},
              {"fullscreen", s.fullscreen}};
}

// A missing or unreadable file gives null and invalid JSON gives a discarded value; callers detect
// both with is_object.
json read_json_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return json();
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace

// A relative XDG_CONFIG_HOME is ignored. With no HOME either, /tmp/.config is used.
std::filesystem::path config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr ? home : "/tmp") / ".config";
  }
  return base / kBundleId;
}

WindowStates read_window_states(const std::filesystem::path& file) {
  WindowStates states;
  const json doc = read_json_file(file);
  if (!doc.is_object()) return states;
  for (const auto& [label, entry] : doc.items()) {
    if (!entry.is_object()) continue;
    WindowState s;
    read_field(entry, "width", s.width);
    read_field(entry, "height", s.height);
    read_field(entry, "x", s.x);
    read_field(entry, "y", s.y);
    read_field(entry, "prev_x", s.prev_x);
    read_field(entry, "prev_y", s.prev_y);
    read_field(entry, "maximized", s.maximized);
    read_field(entry, "visible", s.visible);
    read_field(entry, "decorated", s.decorated);
    read_field(entry, "fullscreen", s.fullscreen);
    // Each object entry becomes a complete state. A label absent from the file gets no entry, so a
    // lookup for it finds nothing.
    states[label] = s;
  }
  return states;
}

Result<void> save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  std::error_code ec;
  // Errors come back through ec instead of exceptions; a directory that already exists is not an
  // error.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return make_error("cannot create " + file.parent_path().string() + ": " + ec.message());

  // An existing file that is unreadable or invalid is replaced by a fresh object, so its old
  // contents are dropped rather than blocking the save.
  json doc = read_json_file(file);
  if (!doc.is_object()) doc = json::object();
  for (const auto& [label, state] : states) doc[label] = to_json(state);

  // Writing beside the file and then renaming means a reader sees either the old file or the
  // complete new one, never a half-written file.
  const std::filesystem::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << '\n';
    // Checked after the dump, so a failed write is reported. The stream closes at the end of this
    // block, before the rename.
    if (!out) return make_error("cannot write " + tmp.string());
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) return make_error("cannot replace " + file.string() + ": " + ec.message());
  return {};
}

// Rectangles overlap when each starts before the other ends; 64-bit sums avoid overflow and a zero
// size counts as 1. Example: a monitor spans 0 to 1920, so a window at x=1920 misses it, while
// x=1919 overlaps by one pixel.
bool position_on_monitors(const WindowState& s, const std::vector<MonitorArea>& monitors) {
  const std::int64_t left = s.x;
  const std::int64_t top = s.y;
  const std::int64_t right = left + std::max<std::int64_t>(s.width, 1);
  const std::int64_t bottom = top + std::max<std::int64_t>(s.height, 1);
  for (const auto& m : monitors) {
    const std::int64_t mr = std::int64_t{m.x} + m.width;
    const std::int64_t mb = std::int64_t{m.y} + m.height;
    if (left < mr && right > m.x && top < mb && bottom > m.y) return true;
  }
  return false;
}

}  // namespace kelvora
