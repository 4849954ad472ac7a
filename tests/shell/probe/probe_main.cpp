// shell_probe <scenario> [arguments]: the real window shell with a fake command handler, driven by
// the probe page of tests/shell/pages. Each report of the page is printed as one "REPORT {json}"
// line on standard output, with what the native side knows of window "main".

#include "app/shell/shell.hpp"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace vl::test {
const shell::AssetTable& probe_assets();
}

namespace {

std::string scenario;

void print_line(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

GtkWindow* main_window() {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it != nullptr; it = it->next) {
        if (g_strcmp0(gtk_window_get_role(GTK_WINDOW(it->data)), "main") == 0) {
            found = GTK_WINDOW(it->data);
        }
    }
    g_list_free(all);
    return found;
}

nlohmann::json native_view() {
    GtkWindow* window = main_window();
    if (window == nullptr) {
        return nullptr;
    }
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    nlohmann::json out = {{"title", gtk_window_get_title(window)},
                          {"width", width},
                          {"height", height},
                          {"decorated", static_cast<bool>(gtk_window_get_decorated(window))}};
    // The hints as the X server holds them for the window.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    XSizeHints hints{};
    long supplied = 0;
    if (gdk != nullptr &&
        XGetWMNormalHints(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &hints, &supplied) &&
        (hints.flags & PMinSize) != 0) {
        out["minWidth"] = hints.min_width;
        out["minHeight"] = hints.min_height;
    }
    return out;
}

gboolean on_focus(GtkWidget*, GdkEvent*, gpointer) {
    print_line("FOCUSED");
    return FALSE;
}

void dispatch(std::string name, nlohmann::json args, vl::ReplyFn reply, vl::EventSink& events) {
    if (name == "scenario") {
        reply({true, nlohmann::json(scenario).dump()});
    } else if (name == "report") {
        print_line("REPORT " + nlohmann::json{{"page", args}, {"native", native_view()}}.dump());
        if (scenario == "ready") {
            g_signal_connect(main_window(), "focus-in-event", G_CALLBACK(on_focus), nullptr);
        }
        reply({true, scenario == "ready" ? "\"stay\"" : "\"close\""});
    } else if (name == "burst") {
        // From a worker, as the long commands do: the events first, then the answer.
        const int count = args.at("count").get<int>();
        std::thread([count, reply = std::move(reply), &events] {
            for (int i = 0; i < count; ++i) {
                events.emit("progress", nlohmann::json{{"step", "patch"},
                                                       {"name", "patch-A.MPQ"},
                                                       {"done", i},
                                                       {"total", count},
                                                       {"speed", 0},
                                                       {"index", i},
                                                       {"count", count}}
                                            .dump());
            }
            reply({true, nlohmann::json(count).dump()});
        }).detach();
    } else {
        reply({false, "Command " + name + " not found"});
    }
}

// Threads that never end; a clean exit that joined them or ran their destructors would hang or
// abort.
std::thread held_worker;

void start_busy_threads() {
    static std::mutex held;
    held.lock();
    held_worker = std::thread([] { std::lock_guard lock(held); });
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }).detach();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: shell_probe <scenario> [arguments]\n");
        return 2;
    }
    scenario = argv[1];
    vl::shell::Launcher launcher;
    launcher.assets = &vl::test::probe_assets();
    launcher.setup_app = [](const vl::Settings&, vl::EventSink& events) -> vl::Result<vl::shell::Dispatch> {
        if (scenario == "setup-fails") {
            return vl::fail(vl::Error::message("no data folder"));
        }
        if (scenario == "busy") {
            start_busy_threads();
            scenario = "probe";
        }
        return [&events](std::string name, nlohmann::json args, vl::ReplyFn reply) {
            dispatch(std::move(name), std::move(args), std::move(reply), events);
        };
    };
    vl::shell::run(argc, argv, std::move(launcher));
}
