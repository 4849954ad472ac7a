#include "app/shell/shell.hpp"

#include "app/platform/folders.hpp"
#include "app/shell/main_queue.hpp"
#include "app/shell/page_module.hpp"
#include "app/shell/restart.hpp"
#include "app/shell/single_instance.hpp"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <pthread.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::shell {

namespace {

constexpr std::string_view page_origin = "app://localhost/";

[[noreturn]] void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    _exit(1);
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
    AppConfig config;
    const AssetTable* assets = nullptr;
    MainQueue queue{g_main_context_default()};
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    Dispatch dispatch;
    // The single instance and this start's arguments, for the restart after a self-update.
    std::unique_ptr<InstanceListener> listener;
    std::vector<std::string> args;

    // The last real button press on the page: moving the window needs its button, place and time.
    struct Press {
        bool down = false;
        guint button = 0;
        gdouble x_root = 0, y_root = 0;
        guint32 time = 0;
    } press;

    // Events waiting for the main thread, in the order they were emitted.
    std::mutex events_mutex;
    std::vector<std::pair<std::string, std::string>> events;

    void flush_events();
};

Shell* the_shell = nullptr;

void Shell::flush_events() {
    std::vector<std::pair<std::string, std::string>> batch;
    {
        std::lock_guard lock(events_mutex);
        batch.swap(events);
    }
    if (batch.empty() || view == nullptr) {
        return;
    }
    std::string script = "typeof __vlEvents === 'function' && __vlEvents([";
    for (std::size_t i = 0; i < batch.size(); ++i) {
        script += i == 0 ? "[" : ",[";
        script += nlohmann::json(batch[i].first).dump();
        script += ',';
        script += batch[i].second;
        script += ']';
    }
    script += "]);";
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

class PageEvents final : public EventSink {
public:
    explicit PageEvents(Shell& shell) : shell_(shell) {}
    void emit(std::string_view event, std::string payload_json) override {
        {
            std::lock_guard lock(shell_.events_mutex);
            shell_.events.emplace_back(std::string(event), std::move(payload_json));
        }
        shell_.queue.post([s = &shell_] { s->flush_events(); });
    }

private:
    Shell& shell_;
};

// Answers a page call on the main thread; events emitted before the answer reach the page first.
void answer_now(Shell& shell, WebKitScriptMessageReply* reply, JSCContext* js, bool ok,
                const std::string& text) {
    shell.flush_events();
    if (ok) {
        JSCValue* value = jsc_value_new_string(js, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(reply, text.c_str());
    }
}

// One page call waiting for its answer. The WebKit reply object is touched on the main thread only.
class PendingReply {
public:
    PendingReply(Shell& shell, WebKitScriptMessageReply* reply, JSCContext* js, std::string name)
        : shell_(shell), reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))),
          name_(std::move(name)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // A handler that drops the call without answering must not leave the page's promise hanging.
    ~PendingReply() {
        shell_.queue.post([reply = reply_, js = js_, answered = answered_, name = std::move(name_)] {
            if (!answered) {
                webkit_script_message_reply_return_error_message(
                    reply, ("other|Command " + name + " was dropped without an answer").c_str());
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        });
    }

    // Main thread only.
    void answer(const CommandAnswer& a) {
        if (answered_) {
            return;
        }
        answered_ = true;
        answer_now(shell_, reply_, js_, a.ok, a.text);
    }

private:
    Shell& shell_;
    WebKitScriptMessageReply* reply_;
    JSCContext* js_; // where the answer's value is made
    std::string name_;
    bool answered_ = false;
};

ReplyFn reply_fn(Shell& shell, WebKitScriptMessageReply* reply, JSCContext* js, std::string name) {
    auto pending = std::make_shared<PendingReply>(shell, reply, js, std::move(name));
    return [&shell, pending](CommandAnswer a) {
        shell.queue.post([pending, a = std::move(a)] { pending->answer(a); });
    };
}

// ---- open dialog -----------------------------------------------------------------------------

struct DialogCall {
    Shell* shell;
    WebKitScriptMessageReply* reply;
    JSCContext* js;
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
    answer_now(*call->shell, call->reply, call->js, ok, ok ? result.dump() : error);
    webkit_script_message_reply_unref(call->reply);
    g_object_unref(call->js);
    g_object_unref(dialog);
}

// Options as the page gives them: directory, multiple, defaultPath, filters [{name, extensions}].
void open_dialog(Shell& shell, const nlohmann::json& options, WebKitScriptMessageReply* reply,
                 JSCContext* js) {
    const auto flag = [&](const char* key) {
        return options.is_object() && options.contains(key) && options[key].is_boolean() &&
               options[key].get<bool>();
    };
    const bool directory = flag("directory");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        nullptr, shell.window,
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, flag("multiple"));
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (options.is_object() && options.contains("defaultPath") && options["defaultPath"].is_string()) {
        const std::string path = options["defaultPath"].get<std::string>();
        if (gchar* name = g_filename_from_utf8(path.c_str(), -1, nullptr, nullptr, nullptr)) {
            if (g_file_test(name, G_FILE_TEST_IS_DIR)) {
                gtk_file_chooser_set_current_folder(chooser, name);
            }
            g_free(name);
        }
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
    auto* call = new DialogCall{&shell, webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(js)),
                                flag("multiple")};
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), call);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// ---- the bridge --------------------------------------------------------------------------------

void shell_call(Shell& shell, const std::string& op, const nlohmann::json& args,
                WebKitScriptMessageReply* reply, JSCContext* js) {
    if (op == "minimize") {
        gtk_window_iconify(shell.window);
    } else if (op == "close") {
        answer_now(shell, reply, js, true, "null");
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
        open_dialog(shell, args, reply, js);
        return;
    } else {
        answer_now(shell, reply, js, false, "unknown window operation " + op);
        return;
    }
    answer_now(shell, reply, js, true, "null");
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    // The handler answers the stored page only.
    if (!is_page_uri(webkit_web_view_get_uri(shell.view))) {
        webkit_script_message_reply_return_error_message(reply, "refused");
        return TRUE;
    }
    nlohmann::json message;
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        message = nlohmann::json::parse(text, nullptr, false);
        g_free(text);
    }
    if (message.is_object() && message.contains("cmd") && message["cmd"].is_string()) {
        std::string name = message["cmd"].get<std::string>();
        nlohmann::json args = message.contains("args") ? std::move(message["args"]) : nlohmann::json();
        ReplyFn fn = reply_fn(shell, reply, jsc_value_get_context(value), name);
        shell.dispatch(std::move(name), std::move(args), std::move(fn));
        return TRUE;
    }
    if (message.is_object() && message.contains("shell") && message["shell"].is_string()) {
        const nlohmann::json args = message.contains("args") ? message["args"] : nlohmann::json();
        shell_call(shell, message["shell"].get<std::string>(), args, reply, jsc_value_get_context(value));
        return TRUE;
    }
    webkit_script_message_reply_return_error_message(reply, "invalid message");
    return TRUE;
}

// ---- stored assets on app://localhost ----------------------------------------------------------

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
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                          status == 200 ? "OK" : "Not Found");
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

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    const auto& shell = *static_cast<const Shell*>(data);
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    const Asset* asset = nullptr;
    if (uri != nullptr && g_strcmp0(g_uri_get_host(uri), "localhost") == 0) {
        asset = shell.assets->find(g_uri_get_path(uri));
    }
    if (uri != nullptr) {
        g_uri_unref(uri);
    }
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

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& press = static_cast<Shell*>(data)->press;
    press = {event->type == GDK_BUTTON_PRESS, event->button, event->x_root, event->y_root, event->time};
    return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
    static_cast<Shell*>(data)->press.down = false;
    return FALSE;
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
    webkit_web_context_register_uri_scheme(context, "app", serve_asset, &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const char* allow[] = {"app://localhost/*", nullptr};
    WebKitUserScript* module =
        webkit_user_script_new(page_module_source(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, module);
    webkit_user_script_unref(module);
    g_signal_connect(content, "script-message-with-reply-received::vl", G_CALLBACK(on_page_message), &shell);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "vl", nullptr);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
        "allow-universal-access-from-file-urls", FALSE, "allow-modal-dialogs", FALSE, nullptr);

    shell.view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                     content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(context);
    const GdkRGBA background{w.background.red / 255.0, w.background.green / 255.0, w.background.blue / 255.0,
                             w.background.alpha / 255.0};
    webkit_web_view_set_background_color(shell.view, &background);
    g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(shell.view, "button-press-event", G_CALLBACK(on_button_press), &shell);
    g_signal_connect(shell.view, "button-release-event", G_CALLBACK(on_button_release), &shell);

    shell.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(shell.window), w.label.c_str());
    gtk_window_set_role(shell.window, w.label.c_str());
    gtk_window_set_title(shell.window, w.title.c_str());
    gtk_window_set_decorated(shell.window, w.decorated);
    gtk_window_set_default_size(shell.window, w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.min_width;
    hints.min_height = w.min_height;
    gtk_window_set_geometry_hints(shell.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(shell.window, GTK_WIN_POS_CENTER);

    GtkCssProvider* css = gtk_css_provider_new();
    char rule[64];
    std::snprintf(rule, sizeof rule, "window { background-color: #%02x%02x%02x; }", w.background.red,
                  w.background.green, w.background.blue);
    gtk_css_provider_load_from_data(css, rule, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(shell.window)),
                                   GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
    g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(GTK_WIDGET(shell.window));
    const std::string page = "app://localhost" + w.page;
    webkit_web_view_load_uri(shell.view, page.c_str());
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
    auto* shell = new Shell;
    the_shell = shell;
    shell->config = build_config(launcher.settings);
    shell->assets = launcher.assets;

    auto folder = runtime_folder();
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
    // The listener lives as long as the process, or until a restart lets go of it.
    shell->listener = std::move(claim->listener);
    shell->args.assign(argv, argv + argc);

    if (!gtk_init_check(&argc, &argv)) {
        fatal("the launcher could not start: cannot open the display");
    }
    create_main_window(*shell);

    static PageEvents events(*shell);
    auto dispatch = launcher.setup_app(events);
    if (!dispatch) {
        fatal("Failed to setup app: " + dispatch.error().full_text());
    }
    shell->dispatch = std::move(*dispatch);

    gtk_main();
    // Workers, the watcher and the threads waiting for games are neither joined nor destroyed.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

} // namespace vl::shell
