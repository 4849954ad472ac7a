#pragma once
// The client's configuration files: the realm list, the realm and account lines of Config.wtf,
// and the cache folder. Text files are read with LF or CRLF ends and written with CRLF.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace vl {

// Lines of a client text file: split at LF, one CR dropped from each line's end, and a final LF
// does not start an empty line.
std::vector<std::string> split_client_lines(std::string_view text);
// The lines joined with CRLF, ending with one CRLF.
std::string join_client_lines(const std::vector<std::string>& lines);

// <game>/Data/<locale>/realmlist.wtf
std::filesystem::path realmlist_path(const std::filesystem::path& game, std::string_view locale);
// <game>/WTF/Config.wtf
std::filesystem::path config_wtf_path(const std::filesystem::path& game);

// `text` with every 'SET <key> "..."' line for `key` (key compared ASCII-case-insensitively)
// replaced by 'SET <key> "<value>"', or that line appended; written with CRLF ends.
std::string set_config_value(std::string_view text, std::string_view key, std::string_view value);
// The unquoted value of the first 'SET <key> ...' line, or none.
std::optional<std::string> read_config_value(std::string_view text, std::string_view key);

// Points the client at a realm: writes realmlist.wtf whole (its folder must exist) and sets
// realmName (and realmList when Config.wtf already has one). A host or name holding CR, LF or NUL
// is refused before anything is written. Other errors are the operating system's, unchanged.
Result<void> set_realm(const std::filesystem::path& game, std::string_view locale,
                       std::string_view logon_host, std::string_view realm_name);
// Sets the accountName line to the trimmed name; nothing for none or a blank name. A name holding
// CR, LF or NUL is refused. Config.wtf is written only when its text changes, and then replaced
// whole through a temporary file (a link to it is kept, so is its mode): an interrupted write never
// loses the player's other settings.
Result<void> set_account_name(const std::filesystem::path& game,
                              const std::optional<std::string>& account_name);

// Removes <game>/Cache; true when nothing is left there afterwards. Never fails.
bool clear_cache(const std::filesystem::path& game);
// "<realm id>:<stamp>", the key the cache was last cleared for; none for an empty stamp.
std::optional<std::string> cache_key(std::string_view realm_id, std::string_view cache_stamp);

} // namespace vl
