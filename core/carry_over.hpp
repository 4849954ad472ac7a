#pragma once
// Carrying the player's renderer INI settings into the files a new package version ships: values the
// player never touched follow the new version; changed, added and removed keys stay as the player left
// them. Section and key names are compared exactly here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/ini.hpp"

namespace vl {

// True when U holds `key` and D lacks it or holds another value: the player changed it.
bool value_differs(const IniMap& d, const IniMap& u, const std::string& key);

// The three maps of a carry-over and the player's composite keys in file order, repeats included.
struct CarryContext {
    IniMap n, u, d;
    std::vector<std::string> player_keys;
};

// Appends the player's changed keys of `section` that the new file lacks, as "key=value" lines.
void carry_section_extras(const CarryContext& ctx, std::vector<std::string>& out, std::string_view section);

// Rebuilds `<game_dir>/<name>` from the new contents, the player's file and the old defaults, and
// always writes it. A missing player file gets the new text as shipped, except a regions file during
// an update, which stays absent.
Result<void> carry_over_ini(const std::filesystem::path& game_dir, std::string_view name,
                            std::string_view new_contents, const std::optional<std::string>& old_defaults,
                            bool installed_before);

} // namespace vl
