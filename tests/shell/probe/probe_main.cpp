// shell_probe <scenario> [arguments]: the real window shell with a fake command handler, driven by
// the probe page of tests/shell/pages. Each report of the page is printed as one "REPORT {json}"
// line on standard output, with what the native side knows of window "main".

#include "app/platform/settings.hpp"
#include "app/shell/shell.hpp"
#include "tests/shell/probe/js_contexts.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vl::test {
const shell::AssetTable& probe_assets();
}

namespace {

std::string scenario;
// The indexes of the "count" calls, in the order they reached the native side.
std::vector<int> counted;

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

// A property of the window as the X server holds it, as 32-bit items (Xlib hands them out as longs).
std::vector<long> x_property(Display* display, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const auto* items = reinterpret_cast<const long*>(data);
            out.assign(items, items + count);
        }
        XFree(data);
    }
    return out;
}

// Watches the root window for what the launcher asks of the window manager: with no window manager
// under Xvfb, the request itself is what can be seen.
Display* observer = nullptr;

// Also stands in for a compositing manager (it owns the screen's _NET_WM_CM selection), so GTK
// draws the window's frame as on a usual desktop: with its shadow.
void watch_window_manager_requests() {
    observer = XOpenDisplay(nullptr);
    if (observer != nullptr) {
        const Window root = DefaultRootWindow(observer);
        XSelectInput(observer, root, SubstructureNotifyMask);
        const Window owner = XCreateSimpleWindow(observer, root, 0, 0, 1, 1, 0, 0, 0);
        const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(observer));
        XSetSelectionOwner(observer, XInternAtom(observer, selection.c_str(), False), owner, CurrentTime);
        const Atom check = XInternAtom(observer, "_NET_SUPPORTING_WM_CHECK", False);
        XChangeProperty(observer, root, check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&owner), 1);
        XChangeProperty(observer, owner, check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&owner), 1);
        const Atom supported[] = {XInternAtom(observer, "_GTK_FRAME_EXTENTS", False),
                                  XInternAtom(observer, "_NET_WM_STATE", False),
                                  XInternAtom(observer, "_NET_WM_MOVERESIZE", False)};
        XChangeProperty(observer, root, XInternAtom(observer, "_NET_SUPPORTED", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(supported), 3);
        XSync(observer, False);
    }
}

nlohmann::json maximize_requests(Display* display) {
    nlohmann::json out = nlohmann::json::array();
    if (observer == nullptr) {
        return out;
    }
    XSync(display, False);
    XSync(observer, False);
    const Atom state = XInternAtom(observer, "_NET_WM_STATE", False);
    while (XPending(observer) > 0) {
        XEvent event;
        XNextEvent(observer, &event);
        if (event.type != ClientMessage || event.xclient.message_type != state) {
            continue;
        }
        nlohmann::json request = {{"action", event.xclient.data.l[0]}};
        for (int i : {1, 2}) {
            if (event.xclient.data.l[i] != 0) {
                char* name = XGetAtomName(observer, static_cast<Atom>(event.xclient.data.l[i]));
                request["states"].push_back(name);
                XFree(name);
            }
        }
        out.push_back(request);
    }
    return out;
}

nlohmann::json native_view() {
    GtkWindow* window = main_window();
    if (window == nullptr) {
        return nullptr;
    }
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
    nlohmann::json out = {{"title", gtk_window_get_title(window)},
                          {"width", width},
                          {"height", height},
                          {"viewWidth", gtk_widget_get_allocated_width(view)},
                          {"viewHeight", gtk_widget_get_allocated_height(view)},
                          {"resizable", static_cast<bool>(gtk_window_get_resizable(window))},
                          {"csd", static_cast<bool>(gtk_style_context_has_class(style, "csd"))},
                          {"solidCsd", static_cast<bool>(gtk_style_context_has_class(style, "solid-csd"))}};
    // The hints and properties as the X server holds them for the window.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk == nullptr) {
        return out;
    }
    Display* display = GDK_WINDOW_XDISPLAY(gdk);
    const Window xid = GDK_WINDOW_XID(gdk);
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, xid, &hints, &supplied)) {
        if ((hints.flags & PMinSize) != 0) {
            out["minWidth"] = hints.min_width;
            out["minHeight"] = hints.min_height;
        }
        out["maxSize"] = (hints.flags & PMaxSize) != 0;
    }

    // _GTK_FRAME_EXTENTS: left, right, top, bottom of the frame GTK draws around the content.
    const auto extents = x_property(display, xid, "_GTK_FRAME_EXTENTS");
    out["frameExtents"] = extents;
    // _MOTIF_WM_HINTS: flags, functions, decorations (bit 1 of flags: decorations given).
    const auto motif = x_property(display, xid, "_MOTIF_WM_HINTS");
    if (motif.size() >= 3 && (motif[0] & 2) != 0) {
        out["systemDecorations"] = motif[2];
    }
    // _NET_WM_ICON: width, height, then the pixels as ARGB.
    const auto icon = x_property(display, xid, "_NET_WM_ICON");
    if (icon.size() >= 2) {
        out["icon"] = {{"width", icon[0]}, {"height", icon[1]}, {"pixels", icon.size() - 2}};
        if (icon.size() >= 2 + 16 * 32 + 16) {
            out["icon"]["centre"] = static_cast<unsigned long>(icon[2 + 16 * 32 + 16]) & 0xffffffffUL;
        }
    }
    out["maximizeRequests"] = maximize_requests(display);
    out["counted"] = counted;
    out["jsContexts"] = vl_probe_js_contexts();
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
        reply({true, scenario == "ready" || scenario == "crash" ? "\"stay\"" : "\"close\""});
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
    } else if (name == "count") {
        counted.push_back(args.at("index").get<int>());
        reply({true, nlohmann::json(counted.back()).dump()});
    } else if (name == "answerThenEvent") {
        // Answers a call and then tells the page the game started: from a worker, as the long
        // commands do, or at once, so both reach the page in one batch.
        auto answer_then_event = [reply = std::move(reply), &events] {
            reply({true, "\"answered\""});
            events.emit("game", R"({"running":true})");
        };
        if (args.value("worker", false)) {
            std::thread(std::move(answer_then_event)).detach();
        } else {
            answer_then_event();
        }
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
    auto settings = vl::load_settings();
    if (!settings) {
        std::fprintf(stderr, "%s\n", settings.error().full_text().c_str());
        return 2;
    }
    watch_window_manager_requests();
    vl::shell::Launcher launcher;
    launcher.settings = std::move(*settings);
    // The test kills the web process twice; how fast the page comes back in between is the
    // machine's business.
    launcher.page_restart_window = std::chrono::minutes(10);
    launcher.assets = &vl::test::probe_assets();
    launcher.setup_app = [](const vl::Settings&, vl::EventSink& events) -> vl::Result<vl::shell::Dispatch> {
        if (scenario == "setup-fails") {
            return vl::fail(vl::Error::message("no data folder"));
        }
        if (scenario == "setup-throws") {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "cannot start the game watcher");
        }
        if (scenario == "busy") {
            start_busy_threads();
            scenario = "probe";
        }
        return [&events](std::string name, nlohmann::json args, vl::ReplyFn reply) {
            dispatch(std::move(name), std::move(args), std::move(reply), events);
        };
    };
    // Only the scenario that reads it has a stored language.
    launcher.stored_language = []() -> std::optional<std::string> {
        return scenario == "language" ? std::optional<std::string>("fr") : std::nullopt;
    };
    vl::shell::run(argc, argv, std::move(launcher));
}
