// The window seam on Linux desktops: GTK 3 and WebKitGTK 4.1. Each signal handler turns a
// platform event into a call of the program's own code, and back; nothing here decides what
// the program does.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "lib/identity.h"
#include "lib/log.h"
#include "lib/page_script.h"
#include "platform/platform.h"

namespace kelvora::platform {
namespace {

// Builds a per-user XDG-style directory for the program: the variable's value if it is absolute,
// else $HOME/<fallback>, else /tmp/<fallback>, then the bundle id. Example: with XDG_DATA_HOME
// unset and HOME=/home/a, the result is /home/a/.local/share/<bundle id>.
std::string data_dir(const char* env, const char* fallback) {
  const char* base = std::getenv(env);
  std::string dir;
  if (base != nullptr && *base == '/') {
    dir = base;
  } else {
    const char* home = std::getenv("HOME");
    dir = std::string(home != nullptr ? home : "/tmp") + "/" + fallback;
  }
  return dir + "/" + kBundleId;
}

// on_invoke requires the current page URI to start with this prefix before it runs any command.
// kOwnPages is the matching pattern list that limits the page script, NULL-terminated as WebKit's
// allow-list parameter expects.
constexpr char kOwnOrigin[] = "kelvora://localhost/";
const gchar* const kOwnPages[] = {"kelvora://localhost/*", nullptr};

// Runs one task queued by post on the GTK main loop. G_SOURCE_REMOVE drops the idle source, and
// delete_posted then frees the heap copy of the task.
gboolean run_posted(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

// Owns one window holding one web view. create_window builds everything and connects every signal
// with this as user data, so the object must outlive the main loop. state_ mirrors the window's
// geometry and is passed to handlers_.geometry_changed on each configure or window-state event.
class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(const Options& options) : options_(options) {}

  ~GtkPlatform() override = default;

  // Replaces any earlier handlers and label; it must run on the GTK thread before run.
  Result<void> create_window(const WindowConfig& config, const std::optional<WindowState>& saved,
                             bool restore_position, WindowHandlers handlers) override {
    handlers_ = std::move(handlers);
    label_ = config.label;

    // Web storage and cache go under the user's XDG data and cache directories plus the bundle id,
    // giving the program its own web data.
    auto* manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir("XDG_DATA_HOME", ".local/share").c_str(),
        "base-cache-directory", data_dir("XDG_CACHE_HOME", ".cache").c_str(), nullptr);
    // The context keeps the manager, so the local reference is released straight away.
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);

    // Requests for kScheme URIs are answered in process by on_scheme_request. Marking the scheme
    // secure and CORS-enabled lets its pages be treated as secure and be fetched across origins.
    webkit_web_context_register_uri_scheme(context_, kScheme, &GtkPlatform::on_scheme_request, this,
                                           nullptr);
    auto* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    // An automation session may control the context only when the automation option is set;
    // on_automation_started then gives the session the existing view.
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started",
                       G_CALLBACK(&GtkPlatform::on_automation_started), this);
    }

    // The page script is injected at document start into the top frame of pages matching
    // kOwnPages, before any page code runs.
    auto* content = webkit_user_content_manager_new();
    auto* script =
        webkit_user_script_new(page_integration_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnPages, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Invoke messages expect an answer, so they use the with-reply variant and on_invoke can
    // answer later. Alert messages need no answer.
    g_signal_connect(content,
                     (std::string("script-message-with-reply-received::") + kInvokeHandler).c_str(),
                     G_CALLBACK(&GtkPlatform::on_invoke), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kInvokeHandler,
                                                                           nullptr);
    g_signal_connect(content, (std::string("script-message-received::") + kAlertHandler).c_str(),
                     G_CALLBACK(&GtkPlatform::on_alert), this);
    webkit_user_content_manager_register_script_message_handler(content, kAlertHandler);

    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, config.developer_tools);
    webkit_settings_set_enable_javascript(settings, TRUE);
    // Receipts print automatically after a sale, long after the cashier's click, so the page may
    // open its print window without a fresh gesture.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    // Set to any value, even an empty one, this sends the page's console messages to standard
    // output.
    if (std::getenv("KELVORA_CONSOLE_TO_STDOUT") != nullptr) {
      webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }

    // The view keeps the content manager and settings, so the local references to both are
    // released after construction.
    view_ = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, "settings",
        settings, "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    // Handles four page-level events: print falls through to WebKit, create opens pop-ups, and
    // script-dialog replaces confirm() boxes. A close request from the page ends the program
    // through quit.
    g_signal_connect(view_, "script-dialog", G_CALLBACK(&GtkPlatform::on_script_dialog), this);
    g_signal_connect(view_, "print", G_CALLBACK(&GtkPlatform::on_print), this);
    g_signal_connect(view_, "close", G_CALLBACK(&GtkPlatform::on_view_close), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkPlatform::on_create_popup), this);
    // Start-up measurements: leave as soon as the start page has been drawn once.
    if (std::getenv("KELVORA_QUIT_AFTER_FIRST_PAINT") != nullptr) {
      g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkPlatform::on_load_changed), this);
    }

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_role(window_, config.label.c_str());
    gtk_window_set_resizable(window_, config.resizable);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);

    // Saved sizes are in device pixels while GTK sizes are logical, so both are divided by the
    // primary monitor's scale. Example: a saved 2560x1600 at scale 2 opens as 1280x800. Without a
    // saved state, state_ starts from the configured size times the scale.
    int width = config.width;
    int height = config.height;
    bool decorated = config.decorated;
    bool maximized = config.maximized;
    bool fullscreen = config.fullscreen;
    const int scale = primary_scale();
    if (saved) {
      // A zero width or height in the file keeps the configured size, while the saved decoration,
      // maximised and full-screen flags still apply.
      if (saved->width > 0 && saved->height > 0) {
        width = static_cast<int>(saved->width) / scale;
        height = static_cast<int>(saved->height) / scale;
      }
      decorated = saved->decorated;
      maximized = saved->maximized;
      fullscreen = saved->fullscreen;
      // state_ starts as the saved state, so its fields keep their saved values until
      // record_geometry next updates them.
      state_ = *saved;
    } else {
      state_.width = static_cast<std::uint32_t>(width * scale);
      state_.height = static_cast<std::uint32_t>(height * scale);
    }
    gtk_window_set_default_size(window_, width, height);
    gtk_window_set_decorated(window_, decorated);
    // The position is restored only when restore_position is true. x and y are divided by the same
    // scale as the size.
    if (saved && restore_position) gtk_window_move(window_, saved->x / scale, saved->y / scale);
    if (maximized) gtk_window_maximize(window_);
    if (fullscreen) gtk_window_fullscreen(window_);

    // A vertical box lets install_menu pack a menu bar at the top while the view fills the rest.
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);

    // Configure and window-state events keep state_ current; destroy ends the main loop.
    g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkPlatform::on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkPlatform::on_window_state),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkPlatform::on_destroy), this);

    webkit_web_view_load_uri(view_, config.url.c_str());
    // A window saved while hidden still opens: a program that starts invisible cannot be used.
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));

    // SIGTERM and SIGINT are delivered through the main loop and close the window, so the destroy
    // path still runs instead of the process dying.
    g_unix_signal_add(SIGTERM, &GtkPlatform::on_terminate, this);
    g_unix_signal_add(SIGINT, &GtkPlatform::on_terminate, this);
    return {};
  }

  // There is only one window, so a label matches only while that window exists and the label
  // equals the configured one.
  bool has_window(std::string_view label) const override {
    return window_ != nullptr && label == label_;
  }

  // Monitor rectangles are scaled to device pixels, the unit state_ is saved in. Example: a
  // monitor at 1920,0 sized 1280x720 at scale 2 gives 3840,0,2560,1440.
  std::vector<MonitorArea> monitors() const override {
    std::vector<MonitorArea> areas;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return areas;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle r;
      gdk_monitor_get_geometry(monitor, &r);
      const int s = gdk_monitor_get_scale_factor(monitor);
      areas.push_back({r.x * s, r.y * s, r.width * s, r.height * s});
    }
    return areas;
  }

  // Builds the whole new bar and accelerator group first, then swaps out any previous ones.
  // Calling it again replaces the menu rather than adding a second bar.
  Result<void> install_menu(const MenuBar& menu) override {
    if (box_ == nullptr) return make_error("the window does not exist");
    about_ = menu.about;
    GtkWidget* bar = gtk_menu_bar_new();
    GtkAccelGroup* accel = gtk_accel_group_new();
    for (const auto& submenu : menu.submenus) {
      GtkWidget* top = gtk_menu_item_new_with_label(submenu.title.c_str());
      GtkWidget* items = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(items), accel);
      for (const auto& entry : submenu.items) {
        GtkWidget* widget;
        if (entry.action == MenuAction::Separator) {
          widget = gtk_separator_menu_item_new();
        } else {
          widget = gtk_menu_item_new_with_label(entry.label.c_str());
          // The action is stored on the widget as an int, and the one shared handler on_menu_item
          // reads it back.
          g_object_set_data(G_OBJECT(widget), "kelvora-action",
                            GINT_TO_POINTER(static_cast<int>(entry.action)));
          g_signal_connect(widget, "activate", G_CALLBACK(&GtkPlatform::on_menu_item), this);
          guint key = 0;
          GdkModifierType mods{};
          if (!entry.accelerator.empty()) {
            // An accelerator that GTK cannot parse leaves key at 0, so the item gets no shortcut.
            gtk_accelerator_parse(entry.accelerator.c_str(), &key, &mods);
            if (key != 0) {
              gtk_widget_add_accelerator(widget, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
            }
          }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(items), widget);
      }
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
      gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
    if (accel_ != nullptr) {
      // The old group is detached from the window before its reference is dropped, and the new one
      // takes its place.
      gtk_window_remove_accel_group(window_, accel_);
      g_object_unref(accel_);
    }
    accel_ = accel;
    gtk_window_add_accel_group(window_, accel_);
    menu_bar_ = bar;
    gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
    return {};
  }

  // Leaves a hidden or minimised window where it is; unminimize_window is the separate step that
  // deiconifies it.
  void focus_window(std::string_view label) override {
    if (!has_window(label)) return;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    const bool minimised =
        gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (!gtk_widget_get_visible(GTK_WIDGET(window_)) || minimised) return;
    gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
  }

  void unminimize_window(std::string_view label) override {
    if (has_window(label)) gtk_window_deiconify(window_);
  }

  // Returns at once; the dialog destroys itself on any response. The text goes through "%s", so
  // percent signs in it are shown literally.
  void show_message(const std::string& title, const std::string& text) override {
    GtkWidget* dialog =
        gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                               GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  }

  // Asks a question from a thread other than the GTK one: the dialog runs on the main loop through
  // post while the caller waits on a condition variable. It must not be called on the GTK thread,
  // whose blocked loop could then never run the posted task.
  bool ask(const std::string& title, const std::string& text, const std::string& yes,
           const std::string& no) override {
    struct Question {
      std::mutex lock;
      std::condition_variable answered;
      bool done = false;
      bool yes = false;
    };
    // Both the posted task and the waiting caller hold the shared state, so it lives until both
    // are done.
    auto question = std::make_shared<Question>();
    post([this, question, title, text, yes, no] {
      GtkWidget* dialog =
          gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                 GTK_BUTTONS_NONE, "%s", text.c_str());
      gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
      gtk_dialog_add_button(GTK_DIALOG(dialog), no.c_str(), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), yes.c_str(), GTK_RESPONSE_ACCEPT);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      answer_for_tests(GTK_DIALOG(dialog), title, text);
      // gtk_dialog_run spins a nested loop until a button or the test timeout answers. Any
      // response other than the yes button, including closing the box, counts as no.
      const int response = gtk_dialog_run(GTK_DIALOG(dialog));
      gtk_widget_destroy(dialog);
      std::lock_guard guard(question->lock);
      question->yes = response == GTK_RESPONSE_ACCEPT;
      question->done = true;
      question->answered.notify_all();
    });
    std::unique_lock guard(question->lock);
    question->answered.wait(guard, [&] { return question->done; });
    return question->yes;
  }

  // Queues the task on the default main context from any thread; delete_posted frees the heap copy
  // when the idle source goes.
  void post(std::function<void()> task) override {
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new std::function<void()>(std::move(task)),
                    &delete_posted);
  }

  void run() override { gtk_main(); }

  // Destroying the window lets on_destroy update the state and stop the loop. With no window left,
  // the loop is stopped directly.
  void quit() override {
    if (window_ != nullptr) {
      gtk_widget_destroy(GTK_WIDGET(window_));
    } else {
      gtk_main_quit();
    }
  }

 private:
  // Tests answer the question through KELVORA_TEST_DIALOG_ANSWER ("accept" or "cancel"): the box
  // is shown and reported on standard error, then answered as a person would.
  static void answer_for_tests(GtkDialog* dialog, const std::string& title,
                               const std::string& text) {
    // Any value other than "accept" cancels. The answer is stored on the dialog and given through
    // a 300 ms timeout, which fires inside gtk_dialog_run's nested loop.
    const char* answer = std::getenv("KELVORA_TEST_DIALOG_ANSWER");
    if (answer == nullptr) return;
    std::fprintf(stderr, "dialog shown: %s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    const int response =
        std::string(answer) == "accept" ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL;
    g_object_set_data(G_OBJECT(dialog), "kelvora-test-answer", GINT_TO_POINTER(response));
    g_timeout_add(
        300,
        [](gpointer d) -> gboolean {
          gtk_dialog_response(GTK_DIALOG(d), GPOINTER_TO_INT(g_object_get_data(
                                                 G_OBJECT(d), "kelvora-test-answer")));
          return G_SOURCE_REMOVE;
        },
        dialog);
  }

  // Returns the scale of the primary monitor, or of the first monitor when none is primary, and
  // never less than 1. It converts saved device-pixel sizes before the window exists.
  static int primary_scale() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr && gdk_display_get_n_monitors(display) > 0) {
      monitor = gdk_display_get_monitor(display, 0);
    }
    return monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  }

  // Answers every request of the scheme from handlers_.serve with status 200, whatever asset comes
  // back; a null path is treated as "/".
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    const char* path = webkit_uri_scheme_request_get_path(request);
    Asset asset = self->handlers_.serve(path != nullptr ? path : "/");
    // The stream owns the body until the web view has read it.
    auto* body = new std::string(std::move(asset.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request now holds what it needs, so the local references to the response, stream and
    // bytes are dropped.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Maps the activated item back to its MenuAction through the int stored by install_menu.
  static void on_menu_item(GtkMenuItem* item, gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    const auto action = static_cast<MenuAction>(
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "kelvora-action")));
    self->perform(action);
  }

  // Does nothing once the window has been destroyed. The window state is read once up front for
  // the full-screen toggle.
  void perform(MenuAction action) {
    if (window_ == nullptr) return;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    const GdkWindowState state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
    switch (action) {
      case MenuAction::About:
        show_about();
        break;
      case MenuAction::Quit:
      // Both close the window the way its close button does, which leads to destroy and the end of
      // the main loop.
      case MenuAction::CloseWindow:
        gtk_window_close(window_);
        break;
      case MenuAction::Undo:
        webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_UNDO);
        break;
      case MenuAction::Redo:
        webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_REDO);
        break;
      case MenuAction::Cut:
        webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_CUT);
        break;
      case MenuAction::Copy:
        webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_COPY);
        break;
      case MenuAction::Paste:
        webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_PASTE);
        break;
      case MenuAction::SelectAll:
        webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
      case MenuAction::ToggleFullscreen:
        // Toggles by the current GDK state, so a window made full screen by other means still
        // leaves that state.
        if (state & GDK_WINDOW_STATE_FULLSCREEN) {
          gtk_window_unfullscreen(window_);
        } else {
          gtk_window_fullscreen(window_);
        }
        break;
      case MenuAction::Minimize:
        gtk_window_iconify(window_);
        break;
      case MenuAction::Maximize:
        if (gtk_window_is_maximized(window_)) {
          gtk_window_unmaximize(window_);
        } else {
          gtk_window_maximize(window_);
        }
        break;
      case MenuAction::Separator:
        break;
    }
  }

  // The desktop's standard About dialog; its comments field carries the credits text, which
  // opens with the comments line.
  void show_about() {
    GtkWidget* dialog = gtk_about_dialog_new();
    auto* about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(about, about_.name.c_str());
    gtk_about_dialog_set_version(about, about_.version.c_str());
    gtk_about_dialog_set_copyright(about, about_.copyright.c_str());
    gtk_about_dialog_set_comments(about, about_.credits.c_str());
    gtk_about_dialog_set_website(about, about_.website.c_str());
    gtk_about_dialog_set_website_label(about, about_.website_label.c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), window_);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The About box is modal over the main window and is destroyed on any response.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  }

  // Checks the main view's current URI, then hands the request string to handlers_.invoke with a
  // callback that may run later. The JS context and reply are referenced here and released in that
  // callback, so it has to be called exactly once.
  static gboolean on_invoke(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    // The commands reach the printers: only the program's own pages may call them, whatever
    // else the window may have been navigated to.
    const char* uri = webkit_web_view_get_uri(self->view_);
    if (uri == nullptr || !g_str_has_prefix(uri, kOwnOrigin)) {
      webkit_script_message_reply_return_error_message(
          reply, "the program's commands are only available to its own pages");
      return TRUE;
    }
    // A non-string message becomes an empty request rather than an error.
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    std::string request = text != nullptr ? text : "";
    g_free(text);
    JSCContext* js = jsc_value_get_context(value);
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    self->handlers_.invoke(std::move(request), [js, reply](std::string answer) {
      JSCValue* result = jsc_value_new_string(js, answer.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
    return TRUE;
  }

  // Shows the alert text in a non-modal box titled with the product name; a null string becomes
  // empty.
  static void on_alert(WebKitUserContentManager*, WebKitJavascriptResult* result,
                       gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* text = jsc_value_to_string(value);
    self->show_message(kProductName, text != nullptr ? text : "");
    g_free(text);
  }

  // Returning TRUE tells WebKit the dialog is handled. The modal box blocks in a nested loop, and
  // its OK or Cancel becomes the result of confirm().
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_CONFIRM) {
      return FALSE;  // prompts and leave-page questions keep the web view's own dialogs
    }
    GtkWidget* box = gtk_message_dialog_new(self->window_, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_OK_CANCEL, "%s",
                                            webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), kProductName);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
    return TRUE;
  }

  // print() from the page, a frame inside it or a pop-up window. WebKit's own handler runs the
  // print panel for the frame that asked (a hidden frame prints its own document, not the
  // window's); the public run-dialog call would always print the main frame.
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) { return FALSE; }

  // window.open(): a pop-up of its own, sharing the page's session, so pages can open a print
  // target. It lives until the page closes it or the person closes its window.
  static GtkWidget* on_create_popup(WebKitWebView* parent, WebKitNavigationAction*,
                                    gpointer self_ptr) {
    // Pop-ups get the same print, create and close handling, so a pop-up can open pop-ups of its
    // own. Its window is created only when WebKit signals ready-to-show.
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    auto* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(parent));
    g_signal_connect(popup, "print", G_CALLBACK(&GtkPlatform::on_print), self);
    g_signal_connect(popup, "create", G_CALLBACK(&GtkPlatform::on_create_popup), self);
    g_signal_connect(popup, "ready-to-show", G_CALLBACK(&GtkPlatform::on_popup_ready), self);
    // A close request from the pop-up's page destroys its toplevel window, taking the view with
    // it.
    g_signal_connect(popup, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                       if (auto* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top))
                         gtk_widget_destroy(top);
                     }),
                     nullptr);
    return GTK_WIDGET(popup);
  }

  static void on_popup_ready(WebKitWebView* popup, gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_transient_for(window, self->window_);
    // 480x640 is used unless the page asked for a positive width and height.
    gtk_window_set_default_size(window, 480, 640);
    auto* properties = webkit_web_view_get_window_properties(popup);
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(properties, &geometry);
    if (geometry.width > 0 && geometry.height > 0)
      gtk_window_set_default_size(window, geometry.width, geometry.height);
    // The pop-up is titled by its document, never as the program's main window.
    auto set_title = +[](WebKitWebView* view, GParamSpec*, gpointer window) {
      const char* title = webkit_web_view_get_title(view);
      gtk_window_set_title(GTK_WINDOW(window), title != nullptr && *title != 0 ? title : "Kelvora");
    };
    // Runs once for a title already set, then on each title change. A missing or empty title falls
    // back to the fixed name string.
    set_title(popup, nullptr, window);
    g_signal_connect(popup, "notify::title", G_CALLBACK(set_title), window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup));
    gtk_widget_show_all(GTK_WIDGET(window));
  }

  // Once loading finishes, quits after the next frame is drawn. The tick callback fires on the
  // next frame-clock tick, and quit is posted so it runs outside that callback.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_ptr) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    gtk_widget_add_tick_callback(
        GTK_WIDGET(view),
        [](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
          static_cast<GtkPlatform*>(self)->post(
              [self] { static_cast<GtkPlatform*>(self)->quit(); });
          // The tick callback removes itself, so only one quit is posted.
          return G_SOURCE_REMOVE;
        },
        self_ptr, nullptr);
  }

  static void on_view_close(WebKitWebView*, gpointer self_ptr) {
    static_cast<GtkPlatform*>(self_ptr)->quit();
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self_ptr) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kProductName);
    // Automation clients see the product name with the version numbers 2, 5, 3 given here.
    webkit_application_info_set_version(info, 2, 5, 3);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkPlatform::on_create_web_view),
                     self_ptr);
  }

  // Every request for a new view returns the one main view.
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self_ptr) {
    return static_cast<GtkPlatform*>(self_ptr)->view_;
  }

  // Returning FALSE lets GTK's own handling of the event go on.
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self_ptr) {
    static_cast<GtkPlatform*>(self_ptr)->record_geometry();
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    // The flags are set before record_geometry, which skips size and position while either flag is
    // on, so the normal geometry is kept.
    self->state_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    self->state_.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    self->record_geometry();
    return FALSE;
  }

  // Marks the state invisible and clears window_, so has_window, perform and record_geometry do
  // nothing afterwards; then stops the main loop so run returns.
  static void on_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    self->state_.visible = false;
    self->window_ = nullptr;
    gtk_main_quit();
  }

  // G_SOURCE_CONTINUE keeps the watch, so a second signal calls quit again, which stops the loop
  // directly once the window is gone.
  static gboolean on_terminate(gpointer self_ptr) {
    static_cast<GtkPlatform*>(self_ptr)->quit();
    return G_SOURCE_CONTINUE;
  }

  // Keeps the normal (not maximised, not full-screen) size and position, so that the window
  // comes back to them when it leaves those states after a restart.
  void record_geometry() {
    if (window_ == nullptr) return;
    // GTK positions and sizes are logical. Multiplying by the window's scale stores device pixels;
    // for example, 1280x800 at scale 2 is saved as 2560x1600.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    if (!state_.maximized && !state_.fullscreen) {
      int x = 0, y = 0, w = 0, h = 0;
      gtk_window_get_position(window_, &x, &y);
      gtk_window_get_size(window_, &w, &h);
      state_.x = state_.prev_x = x * scale;
      state_.y = state_.prev_y = y * scale;
      state_.width = static_cast<std::uint32_t>(w * scale);
      state_.height = static_cast<std::uint32_t>(h * scale);
    }
    state_.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
    state_.decorated = gtk_window_get_decorated(window_);
    // The handler is optional; when present it receives the whole state after each change.
    if (handlers_.geometry_changed) handlers_.geometry_changed(state_);
  }

  Options options_;
  WindowHandlers handlers_;
  std::string label_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  // menu_bar_ and accel_ keep the installed bar and group so that a later install_menu can remove
  // them.
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* accel_ = nullptr;
  AboutMetadata about_;
  // Device-pixel geometry and window flags, started from the saved state and updated by the
  // configure and window-state handlers.
  WindowState state_;
};

}  // namespace

// gtk_init_check returns false instead of exiting when no display can be opened, and that becomes
// an error here. The platform object is created only after GTK is initialised.
Result<std::unique_ptr<Platform>> make_platform(const Options& options) {
  if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display");
  return std::unique_ptr<Platform>(new GtkPlatform(options));
}

}  // namespace kelvora::platform
