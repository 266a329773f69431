// Flag and environment parsing for the server's few settings.
#include "http/settings.hpp"

#include <cstdlib>

namespace kelvora::http {

const char* const kUsage =
    "usage: kelvora-server [serve|demo|outbox|import-releases] [--data-dir DIR]\n"
    "                      [--listen HOST:PORT] [--static-dir DIR] [--from DIR]\n"
    "                      [--allowed-origins ORIGIN,...] [--body-limit BYTES] [--threads N]\n"
    "Environment: KELVORA_DATA_DIR, KELVORA_LISTEN, KELVORA_STATIC_DIR, KELVORA_ALLOWED_ORIGINS, "
    "KELVORA_BODY_LIMIT\n";

namespace {
// Splits on commas, trims spaces and drops empty items: " a, ,b," gives ["a","b"], and an empty
// string gives an empty list.
std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(',', start);
    std::string item = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    if (!item.empty()) out.push_back(item);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}
}  // namespace

// Environment values are read first and flags overwrite them. An environment variable that is set
// but empty counts as unset. Only the last error found is kept, since each one replaces r.error.
SettingsResult parse_settings(const std::vector<std::string>& args) {
  SettingsResult r;
  Settings& s = r.settings;
  auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v && *v ? std::optional<std::string>(v) : std::nullopt;
  };
  if (auto v = env("KELVORA_DATA_DIR")) s.data_dir = *v;
  if (auto v = env("KELVORA_LISTEN")) s.listen = *v;
  if (auto v = env("KELVORA_STATIC_DIR")) s.static_dir = *v;
  if (auto v = env("KELVORA_ALLOWED_ORIGINS")) s.allowed_origins = split_list(*v);
  std::string body_limit;
  if (auto v = env("KELVORA_BODY_LIMIT")) body_limit = *v;
  std::string threads;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Accepts both "--listen=host:port" and "--listen host:port". The second form consumes the
    // next argument by advancing i, so that argument is not parsed again as a flag.
    auto value = [&](std::string& out) {
      auto eq = a.find('=');
      if (eq != std::string::npos)
        out = a.substr(eq + 1);
      else if (i + 1 < args.size())
        out = args[++i];
      else
        r.error = a + " needs a value";
    };
    auto is = [&](const char* flag) {
      return a == flag || a.rfind(std::string(flag) + "=", 0) == 0;
    };
    // Bare command words may appear anywhere among the flags, and if several are given the last
    // one wins.
    if (a == "serve" || a == "demo" || a == "outbox" || a == "import-releases")
      s.command = a;
    else if (a == "-h" || a == "--help")
      r.help = true;
    else if (is("--data-dir"))
      value(s.data_dir);
    else if (is("--listen"))
      value(s.listen);
    else if (is("--static-dir"))
      value(s.static_dir);
    else if (is("--allowed-origins")) {
      std::string list;
      value(list);
      s.allowed_origins = split_list(list);
    } else if (is("--body-limit"))
      value(body_limit);
    else if (is("--threads"))
      value(threads);
    else if (is("--from"))
      value(s.import_from);
    else
      r.error = "unknown argument " + a;
  }
  try {
    // Numbers are converted after the loop, so a flag value and its environment fallback are
    // handled in the same way. stoul and stoi throw on text with no leading digits or on values
    // out of range.
    if (!body_limit.empty()) s.body_limit = std::stoul(body_limit);
    if (!threads.empty()) s.threads = std::stoi(threads);
  } catch (const std::exception&) {
    r.error = "--body-limit and --threads take numbers";
  }
  // Only checks that a ':' is present somewhere, so "[::1]:8080" passes while "localhost" is
  // refused.
  if (s.listen.rfind(':') == std::string::npos) r.error = "--listen takes HOST:PORT";
  return r;
}

}  // namespace kelvora::http
