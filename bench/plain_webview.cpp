// Baseline for the start-up benchmark: the smallest program that opens a window with the same
// web view on the same start page, read from disk, and leaves after its first paint.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     gtk_widget_add_tick_callback(
                         GTK_WIDGET(v),
                         [](GtkWidget*, GdkFrameClock*, gpointer) -> gboolean {
                           g_idle_add(
                               [](gpointer) -> gboolean {
                                 gtk_main_quit();
                                 return G_SOURCE_REMOVE;
                               },
                               nullptr);
                           return G_SOURCE_REMOVE;
                         },
                         nullptr, nullptr);
                   }),
                   nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string("file://") + argv[1]).c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
