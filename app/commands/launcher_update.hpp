#pragma once
// The self-update command: asks the service's update manifest for a newer launcher and, when the
// page asks for it, downloads, verifies and installs it, then restarts into it.

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// The offered version, none when nothing newer is published, or the page's error text. A
// successful installation restarts the program and does not return.
std::expected<std::optional<std::string>, std::string> launcher_update(AppContext& ctx, bool install);

void launcher_update_command(AppContext& ctx, const Args& args, const Reply& reply);

} // namespace vl
