#pragma once
// What every command body needs, bundled once by whoever runs the commands (the window shell's
// setup step, or the command driver of the tests).

#include <filesystem>
#include <functional>
#include <optional>

#include "app/runtime/bridge.hpp"
#include "app/update/updater.hpp"
#include "core/error.hpp"

namespace vl {

class AppState;
class Runtime;
class Keychain;
class Opener;

// What the self-update needs of whoever runs the commands.
struct SelfUpdateSetup {
    std::filesystem::path executable; // the running program, resolved at start
    // Starts `executable` in place of this process after letting go of the single instance; it
    // returns only when that fails, with the reason. Null: restarting is not possible.
    std::function<Error(const std::filesystem::path& executable)> restart;
    UpdateDownloadLimits download{};
};

struct AppContext {
    AppState& state;
    Runtime& runtime;
    EventSink& events;
    Keychain& keychain;
    Opener& opener;
    // The player's home folder for game and runner discovery; none when it cannot be resolved.
    std::optional<std::filesystem::path> home;
    SelfUpdateSetup self_update{};
};

} // namespace vl
