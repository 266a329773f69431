/*
 * Window geometry is stored as a JSON object mapping window names to WindowState fields. Reading
 * yields an empty map for a missing or unusable file and keeps defaults for fields that are wrong.
 * Saving rewrites the named windows, keeps the others already in the file, creates missing
 * directories and pretty-prints. position_on_monitors says whether a saved window still lies at
 * least partly on a current monitor.
 */
#include "lib/window_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

class WindowStateFile : public ::testing::Test {
 protected:
  // The seed and test name keep each test's directory apart. file_ sits one directory deeper, so
  // saving must create that directory.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kelvora-ws-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    file_ = dir_ / "config" / ".window-state.json";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& text) {
    fs::create_directories(file_.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, before anything
    // reads the file.
    std::ofstream(file_) << text;
  }
  std::string read() {
    std::ifstream in(file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  fs::path file_;
};

TEST_F(WindowStateFile, UnusableFilesMeanNothingSaved) {
  EXPECT_TRUE(read_window_states(file_).empty()) << "missing";
  // A single non-object window value makes the whole file count as unusable, not just that entry.
  for (const char* text : {"", "not json", "[1,2]", "{\"main\": 5}", "{\"main\": [1]}"}) {
    write(text);
    EXPECT_TRUE(read_window_states(file_).empty()) << text;
  }
}

TEST_F(WindowStateFile, ReadsFieldsAndKeepsDefaultsForBadOnes) {
  write(R"({"main": {"width": 1400, "height": 900, "x": -20, "y": 40, "prev_x": -20,
            "prev_y": 40, "maximized": true, "visible": true, "decorated": false,
            "fullscreen": false},
            "other": {"width": -5, "height": "tall", "x": 99999999999}})");
  auto states = read_window_states(file_);
  ASSERT_EQ(states.size(), 2u);
  const WindowState& main = states["main"];
  EXPECT_EQ(main.width, 1400u);
  EXPECT_EQ(main.height, 900u);
  EXPECT_EQ(main.x, -20);
  EXPECT_EQ(main.y, 40);
  EXPECT_TRUE(main.maximized);
  EXPECT_FALSE(main.decorated);
  // The entry with only bad values still exists, with every field at its default. Width -5 cannot
  // be stored unsigned, and x is beyond int range.
  EXPECT_EQ(states["other"], WindowState{});
}

TEST_F(WindowStateFile, SaveCreatesTheDirectoryAndKeepsOtherWindows) {
  write(R"({"inspector": {"width": 10, "height": 20}, "main": {"width": 1}})");
  WindowState s;
  s.width = 1280;
  s.height = 800;
  s.x = s.prev_x = 100;
  s.y = s.prev_y = -50;
  s.fullscreen = true;
  ASSERT_TRUE(save_window_states(file_, {{"main", s}}).ok());

  auto again = read_window_states(file_);
  EXPECT_EQ(again["main"], s);
  EXPECT_EQ(again["inspector"].width, 10u);

  const auto doc = nlohmann::json::parse(read());
  // All ten fields are written, defaults included.
  EXPECT_EQ(doc["main"].size(), 10u);
  EXPECT_NE(read().find("\n  \"main\": {\n"), std::string::npos) << "pretty-printed";

  fs::remove_all(dir_);
  ASSERT_TRUE(save_window_states(file_, {{"main", s}}).ok()) << "directory created";
  EXPECT_EQ(read_window_states(file_)["main"], s);
}

TEST(WindowPosition, OnlyPositionsOnACurrentMonitorCount) {
  // Monitors read as x, y, width, height, so the second spans x 1920 to 3200. A 1280-wide window
  // at x 3300 misses both, while one at -100 still reaches x 1180 on the first.
  const std::vector<MonitorArea> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const struct {
    int x, y;
    bool on;
  } cases[] = {
      {100, 100, true},   {2000, 500, true},  {-100, -100, true},  // partly visible
      {3300, 100, false}, {100, 2000, false}, {-5000, 0, false},
  };
  for (const auto& c : cases) {
    WindowState s;
    s.width = 1280;
    s.height = 800;
    s.x = c.x;
    s.y = c.y;
    EXPECT_EQ(position_on_monitors(s, monitors), c.on) << c.x << "," << c.y;
  }
  EXPECT_FALSE(position_on_monitors(WindowState{}, {}));
}

}  // namespace
}  // namespace kelvora
