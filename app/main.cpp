// veskaroth-launcher: the window shell with the launcher's commands behind it.

#include "app/shell/shell.hpp"

namespace {

// The one place where the shell meets the commands: builds what they need and hands back the
// command handler. Until the command table is linked in, every name is unknown, answered as the
// dispatcher answers an unknown name.
vl::Result<vl::shell::Dispatch> setup_app(vl::EventSink&) {
    return [](std::string name, nlohmann::json, vl::ReplyFn reply) {
        reply({false, "Command " + name + " not found"});
    };
}

} // namespace

int main(int argc, char** argv) {
    vl::shell::Launcher launcher;
    launcher.assets = &vl::shell::stored_assets();
    launcher.setup_app = setup_app;
    vl::shell::run(argc, argv, std::move(launcher));
}
