#pragma once
// Command `set_prefs`: merges the page's changed keys into the preferences, stores them, refreshes
// the service data when the channel changed and answers the new status.

#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"

namespace vl {

// The status record's JSON, or the error text ("other|..."); on an error nothing is stored.
std::expected<std::string, std::string> set_prefs(AppContext& ctx, const nlohmann::json& changes);

void set_prefs_command(AppContext& ctx, const Args& args, const Reply& reply);

} // namespace vl
