// The floor: a bare WebKitGTK window showing a trivial page, nothing of the launcher's but the way
// its web process paints (on the processor). It lets WebKitWebDriver drive it (started with
// --automation under a driver), so the start-up benchmark reads its page's marks the way it reads
// the launcher's; driven, it loads the web-process extensions as the launcher does, so the
// benchmark records its page's start and collects its garbage before it reads its memory.

#include "app/shell/painting.hpp"
#include "app/shell/web_extensions.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string_view>

namespace {

constexpr const char* page = R"(<!doctype html><html><head><meta charset="utf-8"><title>bare</title>
<script>performance.mark('first-script')</script></head>
<body style="background:#0b0d12;color:#ddd"><p>A trivial page.</p>
<script>requestAnimationFrame(() => requestAnimationFrame(() => performance.mark('play-drawn')))</script></body></html>)";

WebKitWebView* the_view = nullptr;

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) { return the_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

void on_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

} // namespace

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i) automation |= std::string_view(argv[i]) == "--automation";
    vl::shell::paint_on_the_processor();
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
        vl::shell::load_web_extensions(context);
    }
    the_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "is-controlled-by-automation", automation, nullptr));
    g_object_unref(context);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1180, 720);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(the_view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(the_view, "close", G_CALLBACK(on_close), window);
    gtk_widget_show_all(window);
    webkit_web_view_load_html(the_view, page, "about:blank");
    gtk_main();
    return EXIT_SUCCESS;
}
