/*
 * Drives Application against a FakePlatform that stands in for the desktop, checking the window it
 * asks for, the handlers it passes, saved geometry, menu setup and hand-over. FakePlatform keeps
 * every create_window argument, so a test can call the stored handlers as the window would. Posted
 * tasks wait until drain() runs them, which is how tests see what Application defers to the main
 * thread. Each test gets a fresh state-file directory and command services with fixed answers, so
 * results depend on no printer or network.
 */
#include "lib/application.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// Records what the program asks of the desktop; posted tasks run when drained.
class FakePlatform : public platform::Platform {
 public:
  Result<void> create_window(const platform::WindowConfig& config,
                             const std::optional<WindowState>& saved, bool restore_position,
                             platform::WindowHandlers handlers) override {
    config_ = config;
    saved_ = saved;
    restore_position_ = restore_position;
    handlers_ = std::move(handlers);
    window_ = true;
    return {};
  }
  // Only "main" counts, and only after create_window, so a hand-over before the window opens finds
  // nothing to act on.
  bool has_window(std::string_view label) const override { return window_ && label == "main"; }
  // One monitor spanning x 0..1920 and y 0..1080; the geometry test uses it to tell a visible
  // position from a lost one.
  std::vector<MonitorArea> monitors() const override { return {{0, 0, 1920, 1080}}; }
  Result<void> install_menu(const MenuBar& menu) override {
    // Setting menu_fails_ makes installing the menu fail while the rest of the fake keeps working.
    if (menu_fails_) return make_error("no menu bar here");
    menu_ = menu;
    return {};
  }
  void focus_window(std::string_view) override { calls_.push_back("focus"); }
  void unminimize_window(std::string_view) override { calls_.push_back("unminimize"); }
  void show_message(const std::string&, const std::string&) override {}
  bool ask(const std::string&, const std::string&, const std::string&,
           const std::string&) override {
    return false;
  }
  void post(std::function<void()> task) override { posted_.push_back(std::move(task)); }
  void run() override {}
  void quit() override {}

  void drain() {
    // Moves the queue out first, so tasks posted while draining wait for the next drain; clear()
    // then puts the moved-from posted_ in a known empty state.
    auto tasks = std::move(posted_);
    posted_.clear();
    for (auto& t : tasks) t();
  }

  platform::WindowConfig config_;
  std::optional<WindowState> saved_;
  bool restore_position_ = false;
  platform::WindowHandlers handlers_;
  bool window_ = false;
  bool menu_fails_ = false;
  std::optional<MenuBar> menu_;
  std::vector<std::string> calls_;
  std::vector<std::function<void()>> posted_;
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test and wiped first, so leftovers from an earlier run cannot feed a
    // saved window state into this one.
    dir_ = fs::temp_directory_path() /
           ("kelvora-app-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    state_file_ = dir_ / ".window-state.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  CommandServices services() {
    CommandServices s;
    s.list_printers = [] { return std::vector<std::string>{"Front Desk"}; };
    s.first_printer = [] { return std::optional<std::string>("Front Desk"); };
    s.send_raw = [](const std::optional<std::string>&, std::span<const unsigned char>) {
      return Result<void>();
    };
    // Answers at once with "no update", so any callback waiting on the check runs before set_up
    // returns.
    s.check_for_updates = [](std::function<void(Result<bool>)> done) { done(false); };
    return s;
  }

  fs::path dir_;
  fs::path state_file_;
  FakePlatform platform_;
  AssetServer assets_{embedded_asset_table()};
};

TEST_F(ApplicationTest, OpensTheMainWindowOnTheEmbeddedStartPage) {
  Application app(platform_, assets_, services(), state_file_);
  ASSERT_TRUE(app.open_main_window().ok());
  EXPECT_EQ(platform_.config_.label, "main");
  EXPECT_EQ(platform_.config_.title, "Kelvora POS");
  EXPECT_EQ(platform_.config_.url, "kelvora://localhost/index.html");
  EXPECT_EQ(platform_.config_.width, 1280);
  EXPECT_EQ(platform_.config_.height, 800);
  EXPECT_EQ(platform_.config_.min_width, 1024);
  EXPECT_EQ(platform_.config_.min_height, 640);
  EXPECT_FALSE(platform_.config_.developer_tools);
  EXPECT_FALSE(platform_.saved_.has_value());

  // The window's requests and the page's calls reach the embedded files and the commands.
  EXPECT_EQ(platform_.handlers_.serve("/pos").key, "/index.html");
  std::string answer;
  // The answer is only filled in after drain(), showing that invoke replies through a posted task.
  platform_.handlers_.invoke(R"({"cmd":"default_printer"})",
                             [&](std::string text) { answer = std::move(text); });
  platform_.drain();
  EXPECT_EQ(answer, R"({"ok":true,"value":"Front Desk"})");
}

TEST_F(ApplicationTest, SavedGeometryIsRestoredButALostPositionIsNot) {
  // x 200 lies on the 1920-wide fake monitor, so its position is restored; x 5000 lies off it, so
  // the saved size and states are still passed but restore_position is false.
  for (const auto& [x, restore] : {std::pair{200, true}, std::pair{5000, false}}) {
    WindowState saved;
    saved.width = 1500;
    saved.height = 900;
    saved.x = saved.prev_x = x;
    saved.y = saved.prev_y = 100;
    saved.maximized = true;
    ASSERT_TRUE(save_window_states(state_file_, {{"main", saved}}).ok());
    Application app(platform_, assets_, services(), state_file_);
    ASSERT_TRUE(app.open_main_window().ok());
    ASSERT_TRUE(platform_.saved_.has_value());
    EXPECT_EQ(*platform_.saved_, saved);
    EXPECT_EQ(platform_.restore_position_, restore) << x;
  }
}

TEST_F(ApplicationTest, GeometryChangesAreWrittenOnSave) {
  Application app(platform_, assets_, services(), state_file_);
  ASSERT_TRUE(app.open_main_window().ok());
  WindowState moved;
  moved.width = 1100;
  moved.height = 700;
  moved.x = moved.prev_x = 30;
  moved.y = moved.prev_y = 40;
  platform_.handlers_.geometry_changed(moved);
  app.save_window_state();
  EXPECT_EQ(read_window_states(state_file_)["main"], moved);
}

TEST_F(ApplicationTest, SetUpInstallsTheMenuAndStartsTheUpdateCheckEvenWhenTheMenuFails) {
  // One fake serves both rounds, so menu_ is reset to show whether this round installed a menu.
  for (bool fails : {false, true}) {
    platform_.menu_fails_ = fails;
    platform_.menu_.reset();
    Application app(platform_, assets_, services(), state_file_);
    ASSERT_TRUE(app.open_main_window().ok());
    int started = 0;
    app.set_up([&] { ++started; });
    EXPECT_EQ(started, 1);
    EXPECT_EQ(platform_.menu_.has_value(), !fails);
  }
}

TEST_F(ApplicationTest, HandOverFocusesThenUnminimisesOnTheMainThread) {
  Application app(platform_, assets_, services(), state_file_);
  // No window exists yet, so even after drain() no focus or unminimize call may appear.
  app.hand_over({{"kelvora-pos"}, "/"});
  platform_.drain();
  EXPECT_TRUE(platform_.calls_.empty()) << "no window yet: nothing happens";

  ASSERT_TRUE(app.open_main_window().ok());
  app.hand_over({{"kelvora-pos", "--whatever"}, "/somewhere"});
  EXPECT_TRUE(platform_.calls_.empty()) << "carried out on the main thread";
  platform_.drain();
  EXPECT_EQ(platform_.calls_, (std::vector<std::string>{"focus", "unminimize"}));
}

}  // namespace
}  // namespace kelvora
