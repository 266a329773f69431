#include "app.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "application.h"
#include "identity.h"
#include "log.h"
#include "printing.h"
#include "update.h"

namespace kelvora {
namespace {

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::exit(101);
}

std::vector<std::string> command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

std::string working_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// The embedded file table and everything else the window is configured from.
struct AppContext {
  AssetServer assets;
};

struct ContextJob {
  std::optional<AppContext> context;
  std::string failure;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  AssetServer assets(embedded_asset_table());
  if (!assets.has_index()) {
    job->failure = "the embedded front end has no readable /index.html";
    return nullptr;
  }
  job->context.emplace(AppContext{std::move(assets)});
  return nullptr;
}

// The context is large; it is built on a thread of its own with an 8 MiB stack.
AppContext make_context() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u << 20) != 0 ||
      pthread_create(&thread, &attr, build_context, &job) != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "failed to create the generated application context: %s\n",
                 job.failure.c_str());
    std::exit(101);
  }
  return std::move(*job.context);
}

void start_update_task(platform::Platform* platform) {
  std::thread([platform] {
    if (auto result = check_for_updates(*platform); !result) {
      log_warning("updater: " + result.error());
    }
  }).detach();
}

}  // namespace

void run() {
  const std::vector<std::string> args = command_line();
  platform::Options options;
  for (const auto& arg : args) {
    if (arg == "--automation") options.automation = true;
  }

  SingleInstance instance(single_instance_socket_path());
  if (instance.claim(HandOver{args, working_directory()}) == SingleInstance::Role::Secondary) {
    return;
  }

  const AppContext context = make_context();

  auto made = platform::make_platform(options);
  if (!made) fatal("error while running Kelvora POS: " + made.error());
  // Background tasks (an update check waiting in its dialog) may outlive the loop; the
  // platform stays alive until the process ends.
  platform::Platform* platform = made->release();

  CommandServices services;
  services.list_printers = list_printers;
  services.first_printer = first_printer;
  services.send_raw = send_raw;
  services.check_for_updates = [platform](std::function<void(Result<bool>)> done) {
    std::thread([platform, done = std::move(done)] { done(check_for_updates(*platform)); })
        .detach();
  };

  Application app(*platform, context.assets, std::move(services),
                  config_dir() / kWindowStateFile);
  if (auto opened = app.open_main_window(); !opened) {
    fatal("error while running Kelvora POS: " + opened.error());
  }
  instance.listen([&app](HandOver other) { app.hand_over(other); });
  app.set_up([platform] { start_update_task(platform); });

  platform->run();

  instance.stop();
  app.save_window_state();
}

}  // namespace kelvora
