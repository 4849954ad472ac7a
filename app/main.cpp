// veskaroth-launcher: the window shell with the launcher's commands behind it.

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"
#include "app/commands/status.hpp"
#include "app/crashes/crash_task.hpp"
#include "app/net/http_client.hpp"
#include "app/platform/keychain.hpp"
#include "app/platform/opener.hpp"
#include "app/platform/reaper.hpp"
#include "app/platform/settings.hpp"
#include "app/runtime/runtime.hpp"
#include "app/shell/restart.hpp"
#include "app/shell/shell.hpp"
#include "app/state/app_state.hpp"
#include "app/watch/game_watcher.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

// The program's own file, resolved before an update can replace it.
std::filesystem::path executable;

// The state the setup step builds, kept for the life of the process: the commands refer to it.
std::shared_ptr<vl::AppState> app_state;

// The one place where the shell meets the commands, run once on the main thread before the first
// page call: the state, the crash-report task (first scan after 20 s), the game watcher, and the
// command handler. Everything made here lives as long as the process, which ends with _exit.
vl::Result<vl::shell::Dispatch> setup_app(const vl::Settings& settings, vl::EventSink& events) {
    auto loaded = vl::AppState::load(settings);
    if (!loaded) {
        return vl::fail(std::move(loaded.error()));
    }
    const std::shared_ptr<vl::AppState> state = std::move(*loaded);
    app_state = state;
    auto* runtime = new vl::Runtime();
    vl::Keychain* keychain = vl::make_system_keychain().release();
    std::optional<std::filesystem::path> home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
        home = std::filesystem::path(env);
    }
    vl::Opener* opener = vl::make_system_opener().release();
    auto* context = new vl::AppContext{*state, *runtime, events, *keychain, *opener, home};
    context->self_update.executable = executable;
    context->self_update.restart = vl::shell::restart_launcher;

    const std::string version(vl::kLauncherVersion);
    vl::send_crash_reports(*runtime, state, events, version, std::chrono::seconds(20));
    vl::start_game_watcher(vl::app_game_watch(state, events, [state, &events, runtime, version](auto delay) {
        vl::send_crash_reports(*runtime, state, events, version, delay);
    }));
    return vl::command_handler(*context);
}

} // namespace

int main(int argc, char** argv) {
    // libcurl's global set-up is not thread-safe: run it before GTK and WebKit start their threads.
    vl::http_global_init();
    // After a self-update this process is the old launcher's, restarted in place: its web and
    // network processes are still children of it, and nothing else waits for them.
    vl::reap_inherited_children();
    auto settings = vl::load_settings();
    if (!settings) {
        std::fprintf(stderr, "the launcher could not start: %s\n", settings.error().full_text().c_str());
        return 1;
    }
    auto self = vl::shell::running_executable();
    if (!self) {
        std::fprintf(stderr, "the launcher could not start: %s\n", self.error().full_text().c_str());
        return 1;
    }
    executable = std::move(*self);
    vl::shell::Launcher launcher;
    launcher.settings = std::move(*settings);
    launcher.assets = &vl::shell::stored_assets();
    launcher.setup_app = setup_app;
    launcher.stored_language = [] { return vl::prefs_snapshot(*app_state).language; };
    vl::shell::run(argc, argv, std::move(launcher));
}
