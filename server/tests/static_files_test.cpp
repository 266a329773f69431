// Static hosting: files, the two history fallbacks, and no way out of the directory.
#include "http/static_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// Real files are written under a temporary root, and each request path is expected to resolve to a
// file or to nothing.
TEST(StaticFiles, ResolvesFilesFallbacksAndRefusesEscapes) {
  namespace fs = std::filesystem;
  // The process id in the name keeps concurrent runs from sharing the directory.
  auto root = fs::temp_directory_path() / ("kelvora-static-" + std::to_string(::getpid()));
  fs::create_directories(root / "assets");
  // Each file's content is its own name.
  for (auto f : {"index.html", "shop.html", "assets/app.js"}) std::ofstream(root / f) << f;
  // A file just outside the root, which the two escape paths try to reach.
  std::ofstream(root.parent_path() / "kelvora-secret.txt") << "x";
  auto r = root.string();
  // Paths under /dashboard fall back to index.html, while /shop/… and /kiosk, with or without a
  // suffix, fall back to shop.html.
  struct Case {
    const char* path;
    const char* file;  // nullptr: nothing served
  } cases[] = {{"/assets/app.js", "assets/app.js"},
               {"/", "index.html"},
               {"/dashboard/x", "index.html"},
               {"/shop/abc", "shop.html"},
               {"/kiosk", "shop.html"},
               {"/kiosk/1", "shop.html"},
               {"/../kelvora-secret.txt", nullptr},
               {"/assets/../../kelvora-secret.txt", nullptr}};
  for (const auto& c : cases) {
    auto got = kelvora::http::resolve_static(r, c.path);
    if (!c.file)
      EXPECT_FALSE(got) << c.path;
    else {
      ASSERT_TRUE(got) << c.path;
      // The result is compared with the weakly canonical path, so resolve_static must return a
      // resolved path, not the raw joined one.
      EXPECT_EQ(fs::path(*got), fs::weakly_canonical(root / c.file)) << c.path;
    }
  }
  // Removes both the root and the file placed beside it.
  fs::remove_all(root);
  fs::remove(root.parent_path() / "kelvora-secret.txt");
}
