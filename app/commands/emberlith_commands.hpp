#pragma once
// The commands by which the page manages the graphics package in the game folder: the settings
// editor's documents and values, rollback to the version saved before the last update, uninstall,
// and the repair flag. All run at once on the calling thread.

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"
#include "app/commands/emberlith_setup.hpp"
#include "core/json_read.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vl {

class AppState;

// The answer of read_settings and write_settings: schema, presets, the renderer section's values
// and the INI's path, in this key order.
using SettingsFileResult = std::expected<ojson, std::string>; // the error is the page's text

// The settings file of the current game folder: "noGame|", "notInstalled|", or an INI read failure.
SettingsFileResult load_settings_file(AppState& state, const SettingsDocuments& builtin);

// Writes `values` (sorted by key) into the renderer's section, then answers as load_settings_file.
SettingsFileResult write_settings(AppState& state, const std::map<std::string, std::string>& values,
                                  const SettingsDocuments& builtin);

// Restores the newest backup of the package and pins it; gives the restored version's text or the
// page's error text.
std::expected<std::string, std::string> rollback_emberlith(AppState& state);

// Removes the package's files from the game folder and switches the preference off; none on
// success, else the page's error text.
std::optional<std::string> uninstall_emberlith(AppState& state);

// Removes the relative path `line` of a backup's added.txt from the game folder. A line that is
// absolute, holds an empty, "." or ".." part or a NUL is skipped; links on the way are never
// followed, so nothing outside the game folder is removed. Failures are ignored.
void remove_added_file(const std::filesystem::path& game, std::string_view line);

// The command bodies.
void read_settings_command(AppContext& ctx, const Args& args, const Reply& reply);
void write_settings_command(AppContext& ctx, const Args& args, const Reply& reply);
void repair_command(AppContext& ctx, const Args& args, const Reply& reply);
void rollback_emberlith_command(AppContext& ctx, const Args& args, const Reply& reply);
void uninstall_emberlith_command(AppContext& ctx, const Args& args, const Reply& reply);

} // namespace vl
