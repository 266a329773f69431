// Entry point: parses settings and runs the chosen command.
#include <iostream>

#include "app.hpp"

// Exit status: 0 after help, 2 for a usage error, 1 if the command throws, otherwise the command's
// own result.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = kelvora::http::parse_settings(args);
  // Help is checked before errors, so "--help" together with a bad flag still prints the usage and
  // returns 0.
  if (parsed.help) {
    std::cout << kelvora::http::kUsage;
    return 0;
  }
  if (!parsed.error.empty()) {
    std::cerr << "kelvora-server: " << parsed.error << "\n" << kelvora::http::kUsage;
    return 2;
  }
  try {
    if (parsed.settings.command == "demo") return kelvora::run_demo(parsed.settings);
    if (parsed.settings.command == "outbox") return kelvora::run_outbox(parsed.settings);
    if (parsed.settings.command == "import-releases")
      return kelvora::run_import_releases(parsed.settings);
    // Any command that is not one of the three above runs the server, which is also the default.
    return kelvora::run_server(parsed.settings);
  } catch (const std::exception& e) {
    std::cerr << "kelvora-server: " << e.what() << "\n";
    return 1;
  }
}
