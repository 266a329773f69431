// The import-releases command: publishes the files the release script wrote (archives,
// signatures, latest.json) into the bucket "desktop-releases". It runs with the data
// directory's own authority, as the service key would; latest.json goes last so that no
// client sees a manifest before the archive it names.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app.hpp"
#include "storage/storage_api.hpp"

namespace kelvora {

namespace {
std::string content_type_for(const std::string& name) {
  auto ends = [&](const char* s) {
    std::string suffix(s);
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends(".json")) return "application/json";
  if (ends(".tar.gz") || ends(".tgz")) return "application/gzip";
  if (ends(".minisig") || ends(".sig")) return "text/plain";
  return "application/octet-stream";
}
}  // namespace

int run_import_releases(const http::Settings& s) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(s.import_from, ec)) {
    std::cerr << "kelvora-server import-releases: " << s.import_from << " is not a directory\n";
    return 1;
  }
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(s.import_from))
    if (e.is_regular_file() && e.path().filename() != "latest.json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  fs::path manifest = fs::path(s.import_from) / "latest.json";
  if (fs::is_regular_file(manifest)) files.push_back(manifest);

  auto ctx = open_context(s.data_dir);
  int count = 0;
  for (auto& p : files) {
    std::string name = p.filename().string();
    if (!storage::key_problem(name).empty() || name.find('/') != std::string::npos ||
        name.rfind(".", 0) == 0) {
      std::cerr << "skipped " << name << "\n";
      continue;
    }
    std::ifstream in(p, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The manifest is read on every start of every desktop program: keep caches short.
    std::string cache = name == "latest.json" ? "60" : "3600";
    storage::store_object(*ctx, "desktop-releases", name, bytes.str(), content_type_for(name),
                          cache, "", true);
    ++count;
  }
  std::cout << "imported " << count << " file(s) into desktop-releases\n";
  return 0;
}

}  // namespace kelvora
