/*
 * Builds the menu model and the About panel data from build constants. build_menu fills a MenuBar
 * with four submenus of MenuItem values made by the item and separator helpers, then attaches
 * about_metadata. That metadata takes its credits from credits_text, so the same product sentence
 * appears at the top of the credits and again as the panel's comments field.
 */
#include "menu.h"

#include "build_config.h"
#include "identity.h"

namespace kelvora {
namespace {

constexpr char kComments[] = "Point of sale for the Kelvora business platform.";

// Labels are padded to ten characters so the three values line up.
std::string labelled(std::string label, const std::string& value) {
  // Only pads, never truncates: "Web" becomes "Web" plus seven spaces, while a label of ten or
  // more characters is joined to its value unchanged.
  if (label.size() < 10) label.resize(10, ' ');
  return label + value;
}

MenuItem item(MenuAction action, std::string label, std::string accelerator = {}) {
  return MenuItem{action, std::move(label), std::move(accelerator)};
}

MenuItem separator() {
  // A separator is identified by its action alone; its label and accelerator stay empty.
  return MenuItem{MenuAction::Separator, {}, {}};
}

}  // namespace

std::string credits_text(const std::string& support_email, const std::string& web_url) {
  return std::string(kComments) +
         "\n\n"
         "Receipt printing, the cash drawer and card readers run natively on this computer, so "
         "no helper app is required. Sales made while the internet is down are queued on this "
         "device and sync by themselves once it returns.\n\n" +
         labelled("Support", support_email) + "\n" + labelled("Web", web_url) + "\n" +
         labelled("Updates",
                  "installed automatically from Kelvora; each release is cryptographically "
                  "signed and verified before it is applied.");
}

AboutMetadata about_metadata() {
  return AboutMetadata{
      .name = kProductName,
      .version = kVersion,
      .short_version = kVersion,
      .copyright = build::kCopyright,
      .credits = credits_text(build::kSupportEmail, build::kWebUrl),
      .comments = kComments,
      .website = build::kWebUrl,
      .website_label = build::kWebLabel,
  };
}

// Services, Hide, Hide Others and Show All exist only on macOS and are left out here.
Result<MenuBar> build_menu() {
  MenuBar bar;
  bar.about = about_metadata();
  // Submenus and their items keep this order. The first submenu is titled with the product name,
  // and Maximize is given no accelerator.
  bar.submenus = {
      {kProductName,
       {item(MenuAction::About, std::string("About ") + kProductName), separator(),
        item(MenuAction::Quit, "Quit", "<Primary>q")}},
      {"Edit",
       {item(MenuAction::Undo, "Undo", "<Primary>z"),
        item(MenuAction::Redo, "Redo", "<Primary><Shift>z"), separator(),
        item(MenuAction::Cut, "Cut", "<Primary>x"), item(MenuAction::Copy, "Copy", "<Primary>c"),
        item(MenuAction::Paste, "Paste", "<Primary>v"),
        item(MenuAction::SelectAll, "Select All", "<Primary>a")}},
      {"View", {item(MenuAction::ToggleFullscreen, "Toggle Full Screen", "F11")}},
      {"Window",
       {item(MenuAction::Minimize, "Minimize", "<Primary>m"),
        item(MenuAction::Maximize, "Maximize"), separator(),
        item(MenuAction::CloseWindow, "Close Window", "<Primary>w")}},
  };
  // No step here can fail, so the result is always a value.
  return bar;
}

}  // namespace kelvora
