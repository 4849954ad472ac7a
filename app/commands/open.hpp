#pragma once
// Command `open`: the game folder, the logs or a web address, handed to the desktop's default
// handler through the opener.

#include <optional>
#include <string>
#include <string_view>

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"

namespace vl {

// Whether `url` may go to the web browser: "https://" exactly, and no control character or white
// space anywhere, so the handler gets one plain address.
bool is_openable_url(std::string_view url);

void open_command(AppContext& ctx, const Args& args, const Reply& reply);

} // namespace vl
