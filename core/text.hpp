#pragma once
// Text helpers shared across the launcher: UTF-8 repair, Unicode white-space trimming,
// ASCII case folding and the last name of a path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// Decodes bytes as UTF-8, replacing each maximal ill-formed subsequence with one U+FFFD.
std::string lossy_utf8(std::string_view bytes);
bool is_unicode_space(char32_t c);
// Trims leading and trailing Unicode white space (White_Space property) from UTF-8 text.
std::string_view trim_unicode(std::string_view text);

// Whether UTF-8 text holds a control character (C0, DEL or C1) or Unicode white space; text that
// is not valid UTF-8 counts as holding one.
bool has_control_or_space(std::string_view text);

std::string ascii_lower(std::string_view text);
// Full Unicode lower-casing (ICU root rules, "İ" -> "i̇", final sigma) of UTF-8 text, invalid
// sequences first replaced by U+FFFD. Only for names that must match whatever their case.
std::string unicode_lower(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);
bool ends_with_ascii_ci(std::string_view text, std::string_view suffix);

// The last named component of a '/'-separated path: empty when the path is empty, the root, or
// ends in "..". "." components and repeated or trailing separators are ignored.
std::string_view final_name(std::string_view path);

// An unsigned decimal number that fits in 32 bits, with at most one leading "+"; anything else
// (empty, a lone sign, "-", other characters, overflow) gives none.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

} // namespace vl
