#pragma once
// The program's entry on GTK 3 + WebKitGTK: single instance, window "main" showing the stored
// page on app://localhost, the command bridge, and the one-time setup step.

#include "app/runtime/bridge.hpp"
#include "app/shell/assets.hpp"
#include "app/shell/config.hpp"
#include "core/error.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vl::shell {

// Hands one page call to the commands; `reply` is called exactly once, from any thread.
using Dispatch = std::function<void(std::string name, nlohmann::json args, ReplyFn reply)>;

struct Launcher {
    Settings settings;
    const AssetTable* assets = nullptr; // the page served on app://localhost
    // Runs once on the main thread after window "main" is shown and before any page call is
    // handled: builds the state, starts the background work, and gives back the command handler.
    std::function<Result<Dispatch>(const Settings& settings, EventSink& events)> setup_app;
    // The player's language preference as the setup step read it (none: the system's), handed to
    // the page before its first script; unset for none.
    std::function<std::optional<std::string>()> stored_language;
    // A web process that dies again within this time of the last death ends the launcher.
    std::chrono::steady_clock::duration page_restart_window = std::chrono::seconds(10);
};

// Never returns: a later start hands over and exits 0; closing the window ends the process at
// once (no thread is joined, no destructor runs); start-up failures and a page whose web process
// keeps dying print their message on standard error and exit non-zero.
[[noreturn]] void run(int argc, char** argv, Launcher launcher);

// Lets go of the single instance and starts `executable` with this start's arguments in place of
// the running process; returns only when that fails. Called from any thread after `run` began.
Error restart_launcher(const std::filesystem::path& executable);

// A path from the file-system encoding as the page receives it, or nothing when it cannot be
// represented as UTF-8.
std::optional<std::string> page_text_for_filename(const char* filename);

} // namespace vl::shell
