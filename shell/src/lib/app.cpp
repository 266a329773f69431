/*
 * Starts the desktop program. It reads its own command line, then claims the single-instance
 * socket; a second launch hands over its arguments and working directory and returns. The primary
 * launch builds the embedded asset context on a large-stack thread and creates the platform. It
 * then wires the printer and update commands into the Application, opens the main window and runs
 * the event loop. Update checks run on detached threads, and a restart posts an exec onto the main
 * thread. Window geometry is saved on normal exit and before that exec, and start-up failures
 * print to stderr and exit with status 101.
 */
#include "app.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "application.h"
#include "identity.h"
#include "install_tree.h"
#include "log.h"
#include "printing.h"
#include "update.h"

namespace kelvora {
namespace {

// Every fatal start-up path ends here. The message is flushed to stderr and the process exits with
// status 101; std::exit does not unwind the stack, so local objects are not destroyed.
[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::exit(101);
}

// Reads the arguments as NUL-separated strings from /proc/self/cmdline, with the program name
// first. An unreadable file gives an empty list, and restart_into relies on element 0 being
// present.
std::vector<std::string> command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

// An unreadable working directory is handed over as an empty string rather than failing the
// launch.
std::string working_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// The embedded file table and everything else the window is configured from.
struct AppContext {
  AssetServer assets;
};

// Filled by build_context on the worker thread and read by make_context only after pthread_join,
// which orders those writes before the reads.
struct ContextJob {
  std::optional<AppContext> context;
  std::string failure;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  AssetServer assets(embedded_asset_table());
  // Without an index the job records a failure text and leaves context empty, which make_context
  // turns into exit 101.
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
  // A failure in init, in setting the stack size or in create is fatal. 8u << 20 is 8,388,608
  // bytes.
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u << 20) != 0 ||
      pthread_create(&thread, &attr, build_context, &job) != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  // The job lives in this frame, so the thread must finish before the job is read or the frame
  // returns.
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "failed to create the generated application context: %s\n",
                 job.failure.c_str());
    std::exit(101);
  }
  return std::move(*job.context);
}

// Replaces this process with the newly installed program, on the main thread, once the window
// geometry is written and the single-instance socket is free for the new process.
[[noreturn]] void restart_into(const std::filesystem::path& program, std::vector<std::string> args,
                               Application& app, SingleInstance& instance) {
  // Geometry is saved first because a successful execv never returns, so no later save or
  // destructor would run.
  app.save_window_state();
  // Frees the socket so the new process can claim the primary role instead of handing over to this
  // dying one.
  instance.stop();
  // Only the program path changes; the remaining original arguments are passed on as they were.
  args.at(0) = program.string();
  // The pointers refer to the strings in args, which stay alive because execv replaces the process
  // from inside this frame. The list ends with nullptr as execv requires.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  // Reached only if execv failed; errno holds the reason.
  fatal("error while running Kelvora POS: cannot start the updated program " + program.string() +
        ": " + std::strerror(errno));
}

}  // namespace

void run() {
  const std::vector<std::string> args = command_line();
  platform::Options options;
  // Only --automation is read here; the full argument list still goes to a running instance on
  // hand-over.
  for (const auto& arg : args) {
    if (arg == "--automation") options.automation = true;
  }

  SingleInstance instance(single_instance_socket_path());
  // A secondary launch returns before any context, platform or window is made.
  if (instance.claim(HandOver{args, working_directory()}) == SingleInstance::Role::Secondary) {
    return;
  }

  const AppContext context = make_context();

  auto made = platform::make_platform(options);
  if (!made) fatal("error while running Kelvora POS: " + made.error());
  // Background tasks (an update check waiting in its dialog) may outlive the loop; the
  // platform stays alive until the process ends.
  platform::Platform* platform = made->release();

  const UpdateSettings update_settings = default_update_settings();
  // Set right after the Application is constructed. The restart hook dereferences it only inside a
  // task posted to the running loop, by which time it is set.
  Application* app_ptr = nullptr;
  UpdateHooks update_hooks;
  update_hooks.ask = [platform](const std::string& title, const std::string& text,
                                const std::string& yes, const std::string& no) {
    return platform->ask(title, text, yes, no);
  };
  // Captures app_ptr, instance and update_settings by reference into this function's frame. After
  // posting the exec to the main thread, the calling update thread never returns.
  update_hooks.restart = [platform, &app_ptr, &instance, &update_settings, args] {
    // Runs only while the main loop (and so this function's frame) is alive.
    platform->post([&app_ptr, &instance, &update_settings, args] {
      restart_into(update_settings.install_dir / kExecutableName, args, *app_ptr, instance);
    });
    // Parks the update thread for good; the exec on the main thread replaces the whole process,
    // this thread included.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  };
  // Holds copies of the settings and hooks, so the check can be started from detached threads.
  const auto run_update_check = [update_settings, update_hooks] {
    return check_for_updates(update_settings, update_hooks);
  };

  CommandServices services;
  services.list_printers = list_printers;
  services.first_printer = first_printer;
  services.send_raw = send_raw;
  // The page's update command runs the check on a detached thread and calls done from there.
  services.check_for_updates = [run_update_check](std::function<void(Result<bool>)> done) {
    std::thread([run_update_check, done = std::move(done)] { done(run_update_check()); }).detach();
  };

  Application app(*platform, context.assets, std::move(services), config_dir() / kWindowStateFile);
  app_ptr = &app;
  if (auto opened = app.open_main_window(); !opened) {
    fatal("error while running Kelvora POS: " + opened.error());
  }
  // Hand-overs are accepted only once the main window has been opened.
  instance.listen([&app](HandOver other) { app.hand_over(other); });
  // The start-up check runs in the background, and its failure is only logged.
  app.set_up([run_update_check] {
    std::thread([run_update_check] {
      if (auto result = run_update_check(); !result) log_warning("updater: " + result.error());
    }).detach();
  });

  // Blocks until the event loop ends.
  platform->run();

  // Same order as restart_into: socket released, then geometry written.
  instance.stop();
  app.save_window_state();
}

}  // namespace kelvora
