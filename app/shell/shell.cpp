#include "app/shell/shell.hpp"

#include "app/net/http_client.hpp"
#include "app/platform/folders.hpp"
#include "app/shell/main_queue.hpp"
#include "app/shell/page_module.hpp"
#include "app/shell/painting.hpp"
#include "app/shell/restart.hpp"
#include "app/shell/restart_guard.hpp"
#include "app/shell/single_instance.hpp"
#include "app/shell/web_extensions.hpp"
#include "app/shell/window_icon.hpp"
#include "core/json_read.hpp"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vl::shell {

namespace {

constexpr std::string_view page_origin = "app://localhost/";

// Every way out removes the instance socket first, so the next start finds no stale one.
[[noreturn]] void end_process(int status);

[[noreturn]] void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    end_process(1);
}

bool is_page_uri(const char* uri) { return uri != nullptr && std::string_view(uri).starts_with(page_origin); }

// The configuration is built on a thread of its own with an 8 MiB stack, as start-up always has.
AppConfig build_config(const Settings& settings) {
    struct Job {
        const Settings* settings;
        AppConfig config;
    } job{&settings, {}};
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8 * 1024 * 1024) != 0 ||
        pthread_create(
            &thread, &attr,
            [](void* p) -> void* {
                auto* j = static_cast<Job*>(p);
                j->config = generated_context(*j->settings);
                return nullptr;
            },
            &job) != 0) {
        fatal("unable to create thread with 8MiB stack");
    }
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    return std::move(job.config);
}

// Everything the window needs; made once and never destroyed (the process ends with _exit).
struct Shell {
    explicit Shell(RestartGuard::Clock::duration restart_window) : restarts(restart_window) {}

    AppConfig config;
    const AssetTable* assets = nullptr;
    MainQueue queue{g_main_context_default()};
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    Dispatch dispatch;
    RestartGuard restarts;
    // The single instance and this start's arguments, for the restart after a self-update.
    std::unique_ptr<InstanceListener> listener;
    std::vector<std::string> args;
    bool page_requested = false;
    // Started by a WebDriver service for the end-to-end tests: the window may be driven.
    bool automation = false;

    // The last real button press on the page: moving the window needs its button, place and time.
    struct Press {
        bool down = false;
        guint button = 0;
        gdouble x_root = 0, y_root = 0;
        guint32 time = 0;
    } press;

    // Which page a call came from (main thread only): a new page starts a new generation, and
    // answers to calls of an earlier one are dropped, since its ids mean nothing to the new page.
    unsigned generation = 0;

    // The one ordered stream to the page: answers and events, from any thread, in the order they
    // were produced. The page keeps one request for it waiting (main thread only), which the main
    // thread answers with everything produced since the last batch.
    struct Item {
        std::string text;                   // a JSON array: ["event",name,payload] or ["answer",id,ok,value]
        std::optional<unsigned> generation; // answers only
    };
    std::mutex stream_mutex;
    std::vector<Item> stream;
    WebKitURISchemeRequest* stream_request = nullptr;

    void send(Item item);
    void answer(unsigned call_generation, std::uint64_t id, bool ok, const std::string& text);
    void flush();
    // Takes the page's request for the stream's next batch; one still waiting was an earlier page's.
    void wait_for_stream(WebKitURISchemeRequest* request);
    // Answers the request waiting for the stream, if any, with an empty batch.
    void end_stream_request();
};

void respond(WebKitURISchemeRequest* request, const Shell& shell, int status, std::string_view type,
             std::string body);

Shell* the_shell = nullptr;

void end_process(int status) {
    if (the_shell != nullptr && the_shell->listener != nullptr) {
        the_shell->listener->remove_socket();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

void Shell::send(Item item) {
    bool first = false;
    {
        std::lock_guard lock(stream_mutex);
        first = stream.empty();
        stream.push_back(std::move(item));
    }
    if (first) {
        queue.post([this] { flush(); });
    }
}

void Shell::answer(unsigned call_generation, std::uint64_t id, bool ok, const std::string& text) {
    std::string item = "[\"answer\"," + std::to_string(id);
    if (ok && nlohmann::json::accept(text)) {
        item += ",true," + text + "]";
    } else {
        item += ",false," + nlohmann::json(ok ? "other|the answer is not JSON" : text).dump() + "]";
    }
    send({std::move(item), call_generation});
}

// Not through webkit_web_view_evaluate_javascript: WebKit reads every script's result into a
// JavaScript engine that it keeps in this process, which it builds at the first result and again
// after every quiet spell of about ten seconds, holding the main thread, and every call and answer
// behind it, for the tens of milliseconds this takes.
void Shell::flush() {
    if (stream_request == nullptr) {
        // The page asks again once it has taken the last batch; what comes meanwhile waits here.
        return;
    }
    std::vector<Item> batch;
    {
        std::lock_guard lock(stream_mutex);
        batch.swap(stream);
    }
    std::string body = "[";
    for (const auto& item : batch) {
        if (item.generation && *item.generation != generation) {
            continue;
        }
        body += body.size() > 1 ? "," : "";
        body += item.text;
    }
    if (body.size() > 1) {
        respond(stream_request, *this, 200, "application/json", body + "]");
        g_object_unref(std::exchange(stream_request, nullptr));
    }
}

void Shell::wait_for_stream(WebKitURISchemeRequest* request) {
    end_stream_request();
    stream_request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    flush();
}

void Shell::end_stream_request() {
    if (stream_request != nullptr) {
        respond(stream_request, *this, 200, "application/json", "[]");
        g_object_unref(std::exchange(stream_request, nullptr));
    }
}

class PageEvents final : public EventSink {
public:
    explicit PageEvents(Shell& shell) : shell_(shell) {}
    void emit(std::string_view event, std::string payload_json) override {
        shell_.send(
            {"[\"event\"," + nlohmann::json(std::string(event)).dump() + "," + payload_json + "]", {}});
    }

private:
    Shell& shell_;
};

// The reply function of one page call; a handler that drops it without answering must not leave
// the page's promise hanging.
ReplyFn reply_fn(Shell& shell, std::uint64_t id, std::string name) {
    struct Call {
        Shell& shell;
        unsigned generation;
        std::uint64_t id;
        std::string name;
        std::atomic<bool> answered{false};
        ~Call() {
            if (!answered) {
                shell.answer(generation, id, false,
                             "other|Command " + name + " was dropped without an answer");
            }
        }
    };
    auto call = std::make_shared<Call>(shell, shell.generation, id, std::move(name));
    return [call](CommandAnswer a) {
        if (!call->answered.exchange(true)) {
            call->shell.answer(call->generation, call->id, a.ok, a.text);
        }
    };
}

// ---- open dialog -----------------------------------------------------------------------------

struct DialogCall {
    ReplyFn reply;
    bool multiple;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
    nlohmann::json result = nullptr;
    bool ok = true;
    std::string error;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        nlohmann::json paths = nlohmann::json::array();
        for (GSList* it = files; it != nullptr; it = it->next) {
            auto text = page_text_for_filename(static_cast<const char*>(it->data));
            if (!text) {
                ok = false;
                error = "other|the chosen path cannot be shown as text";
                break;
            }
            paths.push_back(*text);
        }
        g_slist_free_full(files, g_free);
        if (ok && !paths.empty()) {
            result = call->multiple ? paths : paths.front();
        }
    }
    call->reply({ok, ok ? result.dump() : error});
    g_object_unref(dialog);
}

// Options as the page gives them: directory, multiple, title, defaultPath, filters [{name, extensions}].
void open_dialog(Shell& shell, const nlohmann::json& options, ReplyFn reply) {
    const auto flag = [&](const char* key) {
        return options.is_object() && options.contains(key) && options[key].is_boolean() &&
               options[key].get<bool>();
    };
    const auto text = [&](const char* key) {
        return options.is_object() && options.contains(key) && options[key].is_string()
                   ? options[key].get<std::string>()
                   : std::string();
    };
    const bool directory = flag("directory");
    // Without a title GTK shows the program's file name; the page names what is being chosen.
    std::string title = shell.config.product_name;
    if (const std::string what = text("title"); !what.empty()) {
        title += " — " + what;
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), shell.window,
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, flag("multiple"));
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // The given folder when it exists, else the home folder: GTK would open on an empty "Recent".
    bool placed = false;
    if (gchar* name = g_filename_from_utf8(text("defaultPath").c_str(), -1, nullptr, nullptr, nullptr)) {
        if (name[0] != '\0' && g_file_test(name, G_FILE_TEST_IS_DIR)) {
            placed = gtk_file_chooser_set_current_folder(chooser, name) == TRUE;
        }
        g_free(name);
    }
    if (!placed) {
        gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    }
    if (!directory && options.is_object() && options.contains("filters") && options["filters"].is_array()) {
        for (const auto& f : options["filters"]) {
            if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array()) {
                continue;
            }
            GtkFileFilter* filter = gtk_file_filter_new();
            if (f.contains("name") && f["name"].is_string()) {
                gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
            }
            for (const auto& ext : f["extensions"]) {
                if (ext.is_string()) {
                    gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
                }
            }
            gtk_file_chooser_add_filter(chooser, filter);
        }
    }
    auto* call = new DialogCall{std::move(reply), flag("multiple")};
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), call);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// ---- the bridge --------------------------------------------------------------------------------

void shell_call(Shell& shell, const std::string& op, const nlohmann::json& args, ReplyFn reply) {
    if (op == "minimize") {
        gtk_window_iconify(shell.window);
    } else if (op == "toggleMaximize") {
        if (gtk_window_is_maximized(shell.window)) {
            gtk_window_unmaximize(shell.window);
        } else {
            gtk_window_maximize(shell.window);
        }
    } else if (op == "close") {
        reply({true, "null"});
        shell.flush();
        gtk_window_close(shell.window);
        return;
    } else if (op == "startDrag") {
        // Only a press the user really made on the page moves the window.
        if (shell.press.down) {
            shell.press.down = false;
            gtk_window_begin_move_drag(shell.window, static_cast<gint>(shell.press.button),
                                       static_cast<gint>(shell.press.x_root),
                                       static_cast<gint>(shell.press.y_root), shell.press.time);
        }
    } else if (op == "open") {
        open_dialog(shell, args, std::move(reply));
        return;
    } else {
        reply({false, "unknown window operation " + op});
        return;
    }
    reply({true, "null"});
}

// A call as the page module posts it: {"id", "cmd" or "shell", "args"}. Its answer comes back on
// the stream with its id.
void take_call(Shell& shell, std::string_view text) {
    nlohmann::json message = parse_json_text(text).value_or(nullptr);
    if (!message.is_object() || !message.contains("id") || !message["id"].is_number_unsigned()) {
        return;
    }
    const auto id = message["id"].get<std::uint64_t>();
    nlohmann::json args = message.contains("args") ? std::move(message["args"]) : nlohmann::json();
    if (message.contains("cmd") && message["cmd"].is_string()) {
        std::string name = message["cmd"].get<std::string>();
        ReplyFn fn = reply_fn(shell, id, name);
        shell.dispatch(std::move(name), std::move(args), std::move(fn));
    } else if (message.contains("shell") && message["shell"].is_string()) {
        const std::string op = message["shell"].get<std::string>();
        shell_call(shell, op, args, reply_fn(shell, id, op));
    } else {
        shell.answer(shell.generation, id, false, "other|invalid message");
    }
}

// ---- app://localhost: the stored assets and the bridge ------------------------------------------

void respond(WebKitURISchemeRequest* request, const Shell& shell, int status, std::string_view type,
             std::string body) {
    const gsize size = body.size();
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    const std::string content_type(type);
    const char* reason = status == 200   ? "OK"
                         : status == 204 ? "No Content"
                         : status == 400 ? "Bad Request"
                                         : "Not Found";
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // With headers of its own WebKit reads the type from them, not from the call above.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                shell.config.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// The call the page posted, or nothing when its body cannot be read whole or is larger than any
// call the page makes.
std::optional<std::string> posted_call(WebKitURISchemeRequest* request) {
    constexpr std::size_t limit = 16 * 1024 * 1024;
    std::string text;
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (body == nullptr) {
        return text;
    }
    std::array<char, 16 * 1024> chunk;
    gssize got = 0;
    while ((got = g_input_stream_read(body, chunk.data(), chunk.size(), nullptr, nullptr)) > 0 &&
           text.size() + static_cast<std::size_t>(got) <= limit) {
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    g_object_unref(body);
    if (got != 0) {
        return std::nullopt;
    }
    return text;
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    std::optional<std::string> path;
    if (uri != nullptr && g_strcmp0(g_uri_get_host(uri), "localhost") == 0) {
        path = request_path(g_uri_get_path(uri));
    }
    if (uri != nullptr) {
        g_uri_unref(uri);
    }
    // The bridge, for the stored page only. A call is taken once its request has been answered,
    // which is all the page waits for before the call's answer comes on the stream.
    if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") == 0 &&
        is_page_uri(webkit_web_view_get_uri(shell.view))) {
        if (path == bridge_calls_path) {
            auto call = posted_call(request);
            respond(request, shell, call ? 204 : 400, "text/plain; charset=utf-8", "");
            if (call) {
                take_call(shell, *call);
            }
            return;
        }
        if (path == bridge_stream_path) {
            shell.wait_for_stream(request);
            return;
        }
    }
    const Asset* asset = path ? shell.assets->find(*path) : nullptr;
    if (asset == nullptr) {
        respond(request, shell, 404, "text/plain; charset=utf-8", "not found");
        return;
    }
    auto bytes = decompress(*asset);
    if (!bytes) {
        GError* error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, bytes.error().full_text().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    respond(request, shell, 200, content_type_for(asset->path), std::move(*bytes));
}

// ---- navigation lock ---------------------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* nav = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
        if (is_page_uri(uri)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    default:
        return FALSE;
    }
}

// The page's alert and confirm show nothing: confirm answers false, as a refused dialog does.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }

// A page in a dead web process shows its last frame and answers nothing. The state lives on the
// native side, so loading the page again loses nothing; a page that keeps dying ends the launcher,
// so the next start gets a fresh one instead of handing over to a frozen window.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    ++shell.generation;
    shell.end_stream_request();
    if (shell.restarts.died_again_soon(RestartGuard::Clock::now())) {
        fatal("the launcher's page stopped working twice in a short time");
    }
    webkit_web_view_load_uri(view, ("app://localhost" + shell.config.window.page).c_str());
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        auto& shell = *static_cast<Shell*>(data);
        ++shell.generation;
        shell.end_stream_request();
    }
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& press = static_cast<Shell*>(data)->press;
    press = {event->type == GDK_BUTTON_PRESS, event->button, event->x_root, event->y_root, event->time};
    return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
    static_cast<Shell*>(data)->press.down = false;
    return FALSE;
}

// ---- automation --------------------------------------------------------------------------------

// Only a start asked for it, by a WebDriver service that set up the inspector server it talks
// through, lets the window be driven; any other start refuses automation.
bool automation_requested(int argc, char** argv) {
    if (std::getenv("WEBKIT_INSPECTOR_SERVER") == nullptr) return false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") return true;
    }
    return false;
}

// The driver drives window "main" itself: there is only ever the one view.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Shell*>(data)->view;
}

// The driver ends its session by closing the window, which ends the launcher as closing it does.
void on_close_asked(WebKitWebView*, gpointer data) {
    gtk_widget_destroy(GTK_WIDGET(static_cast<Shell*>(data)->window));
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto& shell = *static_cast<Shell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell.config.executable.c_str());
    guint64 major = 0, minor = 0, micro = 0;
    std::sscanf(shell.config.version.c_str(),
                "%" G_GUINT64_FORMAT ".%" G_GUINT64_FORMAT ".%" G_GUINT64_FORMAT, &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

// ---- window "main" -----------------------------------------------------------------------------

void create_main_window(Shell& shell) {
    const WindowConfig& w = shell.config.window;

    // Local storage persists under the data folder; WebKit's caches go under the launcher's own
    // cache folder. Without a data folder nothing is kept (the setup step then fails anyway).
    const auto data_dir = data_folder(shell.config.identifier);
    const std::string cache_dir =
        (std::filesystem::path(g_get_user_cache_dir()) / shell.config.identifier / "webview").string();
    WebKitWebsiteDataManager* data =
        data_dir ? webkit_website_data_manager_new("base-data-directory", (*data_dir / "webview").c_str(),
                                                   "base-cache-directory", cache_dir.c_str(), nullptr)
                 : webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, "app", serve_request, &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    if (shell.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
        // A start that is not driven loads no extension.
        load_web_extensions(context);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
        "allow-universal-access-from-file-urls", FALSE, "allow-modal-dialogs", FALSE,
        // A driven window prints the page's console, so the tests see every error it logs.
        "enable-write-console-messages-to-stdout", shell.automation, nullptr);

    shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, "settings", settings,
                                              "is-controlled-by-automation", shell.automation, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(context);
    const GdkRGBA background{w.background.red / 255.0, w.background.green / 255.0, w.background.blue / 255.0,
                             w.background.alpha / 255.0};
    webkit_web_view_set_background_color(shell.view, &background);
    g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(shell.view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);
    g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &shell);
    g_signal_connect(shell.view, "button-press-event", G_CALLBACK(on_button_press), &shell);
    g_signal_connect(shell.view, "button-release-event", G_CALLBACK(on_button_release), &shell);
    if (shell.automation) g_signal_connect(shell.view, "close", G_CALLBACK(on_close_asked), &shell);

    shell.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(shell.window), w.label.c_str());
    gtk_window_set_role(shell.window, w.label.c_str());
    gtk_window_set_title(shell.window, w.title.c_str());
    // The page draws the title bar. An empty, hidden title-bar widget makes GTK draw the rest of the
    // frame itself: resize edges and the shadow, with the page filling the whole window.
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_no_show_all(titlebar, TRUE);
    gtk_window_set_titlebar(shell.window, titlebar);
    const auto icon_pixels = window_icon_rgba();
    GBytes* icon_bytes = g_bytes_new_static(icon_pixels.data(), icon_pixels.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, window_icon_size,
                                                window_icon_size, window_icon_size * 4);
    g_bytes_unref(icon_bytes);
    gtk_window_set_icon(shell.window, icon);
    g_object_unref(icon);
    gtk_window_set_default_size(shell.window, w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.min_width;
    hints.min_height = w.min_height;
    gtk_window_set_geometry_hints(shell.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(shell.window, GTK_WIN_POS_CENTER);

    GtkCssProvider* css = gtk_css_provider_new();
    // Without a compositor GTK draws a solid frame (its resize edges) instead of the shadow; it
    // takes the page's background colour rather than the theme's.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", w.background.red, w.background.green,
                  w.background.blue);
    const std::string rule = std::string("window { background-color: ") + colour +
                             "; } .solid-csd decoration { background-color: " + colour +
                             "; border-color: " + colour + "; box-shadow: none; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(shell.window)),
                                   GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
    g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(GTK_WIDGET(shell.window));
}

// The page module, with the language preference that the setup step has just read. Added after
// the page's load was asked for, so that the web process starts during the setup step, and still
// before the page's first script: the page's document exists only once the main loop, which has not
// run yet, has served index.html, and WebKit hands the script to the web process before that.
void install_page_module(Shell& shell, const std::optional<std::string>& language) {
    const char* allow[] = {"app://localhost/*", nullptr};
    WebKitUserScript* module = webkit_user_script_new(
        page_module_script(shell.config.service_origin, shell.config.image_hosts, language).c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(shell.view), module);
    webkit_user_script_unref(module);
}

void load_page(Shell& shell) {
    if (shell.page_requested) return;
    shell.page_requested = true;
    webkit_web_view_load_uri(shell.view, ("app://localhost" + shell.config.window.page).c_str());
}

// The launcher's own requests trust the settings' extra CA file (the demo's authority, a company's);
// the web view trusts only the system's authorities, and would show none of the service's
// pictures. The certificate that the service presents is verified against the launcher's trust
// store, then allowed for its host in the web view. The page loads once that is done, or after a
// few seconds whatever the answer.
constexpr guint certificate_wait_seconds = 3;

// Asks for the service's certificate when the settings add a CA file, and says whether it did. Asked
// before the window is made, which takes a while: its answer is taken on the main loop, which runs
// only once the window exists.
bool ask_service_certificate(Shell& shell, const Settings& settings) {
    if (settings.extra_ca_file.empty()) {
        return false;
    }
    std::thread([&shell, settings] {
        std::optional<std::string> pem;
        if (auto client =
                http_client_with_timeout(settings, std::chrono::seconds(certificate_wait_seconds))) {
            if (auto found = client->server_certificate(settings.service_origin + "/"))
                pem = std::move(*found);
        }
        shell.queue.post([&shell, origin = settings.service_origin, pem = std::move(pem)] {
            GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
            GTlsCertificate* cert = pem ? g_tls_certificate_new_from_pem(pem->c_str(), -1, nullptr) : nullptr;
            if (uri != nullptr && g_uri_get_host(uri) != nullptr && cert != nullptr) {
                webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(shell.view),
                                                                  cert, g_uri_get_host(uri));
            }
            if (cert != nullptr) g_object_unref(cert);
            if (uri != nullptr) g_uri_unref(uri);
            load_page(shell);
        });
    }).detach();
    return true;
}

// Once the window exists: the page loads now, or once the certificate asked for is taken.
void load_page_once_trusted(Shell& shell, bool certificate_asked) {
    if (!certificate_asked) {
        load_page(shell);
        return;
    }
    g_timeout_add_seconds(
        certificate_wait_seconds + 1,
        [](gpointer data) -> gboolean {
            load_page(*static_cast<Shell*>(data));
            return G_SOURCE_REMOVE;
        },
        &shell);
}

// A later start: restore and focus window "main"; what it sent is ignored.
void focus_main_window() {
    if (the_shell == nullptr || the_shell->window == nullptr) {
        return;
    }
    gtk_window_deiconify(the_shell->window);
    gtk_window_present(the_shell->window);
}

HandOver this_start(int argc, char** argv) {
    HandOver mine;
    std::error_code ec;
    mine.working_folder = std::filesystem::current_path(ec).string();
    for (int i = 0; i < argc; ++i) {
        mine.args.emplace_back(argv[i]);
    }
    return mine;
}

} // namespace

std::optional<std::string> page_text_for_filename(const char* filename) {
    gchar* text = g_filename_to_utf8(filename, -1, nullptr, nullptr, nullptr);
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string out(text);
    g_free(text);
    return out;
}

Error restart_launcher(const std::filesystem::path& executable) {
    if (the_shell == nullptr) return Error::message("the window shell is not running");
    return restart_in_place(the_shell->listener, executable, the_shell->args);
}

void run(int argc, char** argv, Launcher launcher) {
    paint_on_the_processor();
    auto* shell = new Shell(launcher.page_restart_window);
    the_shell = shell;
    shell->config = build_config(launcher.settings);
    shell->assets = launcher.assets;

    auto folder = runtime_folder(shell->config.identifier);
    if (!folder) {
        fatal("the launcher could not start: " + folder.error().full_text());
    }
    auto claim = claim_instance(*folder / socket_file_name(shell->config.identifier), this_start(argc, argv),
                                [shell](HandOver) { shell->queue.post(focus_main_window); });
    if (!claim) {
        fatal("the launcher could not start: " + claim.error().full_text());
    }
    if (!claim->primary()) {
        _exit(0);
    }
    // The listener lives as long as the process, or until a restart lets go of it; every exit
    // removes its socket.
    shell->listener = std::move(claim->listener);
    shell->args.assign(argv, argv + argc);
    shell->automation = automation_requested(argc, argv);

    // The desktop entry is named after the identifier and names it as the window's class (the
    // instance part of WM_CLASS, and the application id on Wayland, are the program name), so the
    // desktop groups the window with the entry and shows its icon. Plain GTK, not GtkApplication:
    // the instance socket above decides which start runs.
    g_set_prgname(shell->config.identifier.c_str());
    if (!gtk_init_check(&argc, &argv)) {
        fatal("the launcher could not start: cannot open the display");
    }
    // The web view draws the page's own thin gold scroll bars only when GTK's overlay scroll bars
    // are off; it passes this setting on to its web process.
    g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
    const bool certificate_asked = ask_service_certificate(*shell, launcher.settings);
    create_main_window(*shell);
    load_page_once_trusted(*shell, certificate_asked);

    static PageEvents events(*shell);
    // Thread creation (the game watcher's) reports its failure by throwing.
    auto dispatch = [&]() -> Result<Dispatch> {
        try {
            return launcher.setup_app(launcher.settings, events);
        } catch (const std::exception& e) {
            return fail(Error::message(e.what()));
        }
    }();
    if (!dispatch) {
        fatal("Failed to setup app: " + dispatch.error().full_text());
    }
    shell->dispatch = std::move(*dispatch);
    install_page_module(*shell, launcher.stored_language ? launcher.stored_language() : std::nullopt);

    gtk_main();
    // Workers, the watcher and the threads waiting for games are neither joined nor destroyed.
    end_process(0);
}

} // namespace vl::shell
