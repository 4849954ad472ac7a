#pragma once
// What every command body needs, bundled once by whoever runs the commands (the window shell's
// setup step, or the command driver of the tests).

#include <filesystem>
#include <optional>

#include "app/platform/settings.hpp"
#include "app/runtime/bridge.hpp"

namespace vl {

class AppState;
class Runtime;
class Keychain;
class Opener;

struct AppContext {
    AppState& state;
    Runtime& runtime;
    EventSink& events;
    Keychain& keychain;
    Opener& opener;
    Settings settings;
    // The player's home folder for game and runner discovery; none when it cannot be resolved.
    std::optional<std::filesystem::path> home;
};

} // namespace vl
