// veskaroth-launcher: the window shell with the launcher's commands behind it.

#include "app/platform/settings.hpp"
#include "app/shell/shell.hpp"
#include "app/state/app_state.hpp"

#include <cstdio>
#include <memory>

namespace {

// The one place where the shell meets the commands: builds the state and hands back the command
// handler, which keeps the state alive. The command table is not linked in yet, so every name is
// answered as the dispatcher answers an unknown name; the crash-report task and the game watcher
// start here too once they exist.
vl::Result<vl::shell::Dispatch> setup_app(vl::EventSink&) {
    auto state = vl::AppState::load();
    if (!state) {
        return vl::fail(std::move(state.error()));
    }
    return [state = std::move(*state)](std::string name, nlohmann::json, vl::ReplyFn reply) {
        reply({false, "Command " + name + " not found"});
    };
}

} // namespace

int main(int argc, char** argv) {
    auto settings = vl::load_settings();
    if (!settings) {
        std::fprintf(stderr, "the launcher could not start: %s\n", settings.error().full_text().c_str());
        return 1;
    }
    vl::set_current_settings(*settings);
    vl::shell::Launcher launcher;
    launcher.settings = std::move(*settings);
    launcher.assets = &vl::shell::stored_assets();
    launcher.setup_app = setup_app;
    vl::shell::run(argc, argv, std::move(launcher));
}
