#pragma once
// INI text rules shared by the renderer's settings, the carry-over of the player's settings and the
// spots file, plus whole-file text reading for the files of the game folder.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace vl {

// Composite key (section, LF, key) to value; section names and keys are compared exactly.
using IniMap = std::unordered_map<std::string, std::string>;
// Renderer key as spelled in the file to its value.
using RendererSettings = std::map<std::string, std::string>;
// Ordered (key, value) pairs to write into the renderer's section.
using SettingPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kRendererIni = "Quennmist.ini";
inline constexpr std::string_view kRendererSection = "Quennmist";

// The whole file as text; a file that is not valid UTF-8 is an invalid-data error.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// The lines of a text: cut at LF, a CR right before the LF dropped, no empty line after a final LF.
std::vector<std::string_view> split_lines(std::string_view text);
// The section name when the (trimmed) line is a header "[name]", else none.
std::optional<std::string> parse_section_header(std::string_view line);
// The trimmed key and value of a key line "key=value", else none (comments start with ";").
std::optional<std::pair<std::string, std::string>> parse_key_value(std::string_view line);
// The map key of `key` in `section`: the section, LF, the key.
std::string ini_key(std::string_view section, std::string_view key);
// Every key line of a text under its section; a later line replaces an earlier one. Never fails.
IniMap parse_ini(std::string_view text);

// The keys and values of the renderer's section (its name compared ASCII-case-insensitively).
// When a key stands more than once in it, also under two spellings of the section name
// ("[Quennmist]" and "[QUENNMIST]"), its first occurrence in the file wins: the one the player sees
// first, and the one a rewrite keeps in place.
Result<RendererSettings> read_renderer_settings(const std::filesystem::path& game_dir);
// Whether the pairs can be written as they are: each must read back as itself (the line
// "key=value" must be a key line giving exactly that key and value, and no section header; a key
// holding "[" is refused too), and no two keys may differ only in letter case (the error names both).
Result<void> check_renderer_settings(const SettingPairs& pairs);
// Sets the pairs in the renderer's section keeping every other line; writes only when the text
// changes and never creates the file. The whole call is refused when check_renderer_settings
// refuses the pairs.
Result<void> write_renderer_settings(const std::filesystem::path& game_dir, const SettingPairs& pairs);

} // namespace vl
