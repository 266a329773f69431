/*
 * Checks the menu bar that build_menu produces: submenu titles and item actions in order, with
 * separators counted as items. It also checks the fixed about metadata and the layout of the
 * credits text.
 */
#include "lib/menu.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(Menu, BarHasTheFourSubmenusInOrder) {
  auto bar = build_menu();
  ASSERT_TRUE(bar.ok());
  using A = MenuAction;
  const std::vector<std::pair<std::string, std::vector<A>>> expected = {
      {"Kelvora POS", {A::About, A::Separator, A::Quit}},
      {"Edit", {A::Undo, A::Redo, A::Separator, A::Cut, A::Copy, A::Paste, A::SelectAll}},
      {"View", {A::ToggleFullscreen}},
      {"Window", {A::Minimize, A::Maximize, A::Separator, A::CloseWindow}},
  };
  // ASSERT stops the test on a count mismatch, so the indexed loop below stays in range.
  ASSERT_EQ(bar->submenus.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bar->submenus[i].title, expected[i].first);
    std::vector<A> actions;
    for (const auto& item : bar->submenus[i].items) actions.push_back(item.action);
    EXPECT_EQ(actions, expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(bar->submenus[0].items[0].label, "About Kelvora POS");
  // Standard shortcuts for the editing commands, which act on the page.
  EXPECT_EQ(bar->submenus[1].items[4].accelerator, "<Primary>c");
  // Item 5 is Paste because the separator at index 2 counts: Undo, Redo, Separator, Cut, Copy,
  // Paste.
  EXPECT_EQ(bar->submenus[1].items[5].accelerator, "<Primary>v");
}

// The credits labels are padded to ten columns, "Support" and "Updates" with three spaces and
// "Web" with seven, so the values line up. The support address and web link are inserted from the
// arguments.
TEST(Menu, AboutCarriesVersionAndAlignedCredits) {
  const AboutMetadata about = about_metadata();
  EXPECT_EQ(about.name, "Kelvora POS");
  EXPECT_EQ(about.version, "2.5.3");
  EXPECT_EQ(about.short_version, "2.5.3");
  EXPECT_EQ(about.comments, "Point of sale for the Kelvora business platform.");

  EXPECT_EQ(credits_text("help@example.test", "https://example.test"),
            "Point of sale for the Kelvora business platform.\n\n"
            "Receipt printing, the cash drawer and card readers run natively on this computer, so "
            "no helper app is required. Sales made while the internet is down are queued on this "
            "device and sync by themselves once it returns.\n\n"
            "Support   help@example.test\n"
            "Web       https://example.test\n"
            "Updates   installed automatically from Kelvora; each release is cryptographically "
            "signed and verified before it is applied.");
}

}  // namespace
}  // namespace kelvora
