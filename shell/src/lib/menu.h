// The application menu and the About panel's contents, as plain data. The platform turns the
// model into its own menu bar; every item is a standard action with the platform's shortcut.
#pragma once

#include <string>
#include <vector>

#include "result.h"

namespace kelvora {

struct AboutMetadata {
  std::string name;
  std::string version;
  std::string short_version;
  std::string copyright;
  std::string credits;
  std::string comments;
  std::string website;
  std::string website_label;
};

enum class MenuAction {
  About,
  Separator,
  Quit,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullscreen,
  Minimize,
  Maximize,
  CloseWindow,
};

struct MenuItem {
  MenuAction action;
  std::string label;        // empty for a separator
  std::string accelerator;  // in GTK accelerator syntax, e.g. "<Primary>c"; empty for none
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

struct MenuBar {
  std::vector<Submenu> submenus;
  AboutMetadata about;
};

AboutMetadata about_metadata();
std::string credits_text(const std::string& support_email, const std::string& web_url);
Result<MenuBar> build_menu();

}  // namespace kelvora
