#include "app/commands/status.hpp"

namespace vl {

// Alone in its file, so a program can link its own copy of this file with another version: the
// demo's launcher update is this program built again with the next patch version.
const std::string_view kLauncherVersion = VL_LAUNCHER_VERSION;

} // namespace vl
