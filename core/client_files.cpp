/*
 * Edits the game client's text settings and clears its cache directory. Config.wtf is handled as a
 * whole: its text is read, split into lines, changed in memory and joined again, and the file is
 * replaced only if the result differs. Setting the realm also rewrites the locale's realmlist
 * file, whatever it held before. Values are checked for line breaks before they reach either file,
 * because the text functions insert them as given.
 */
#include "core/client_files.hpp"

#include <cerrno>
#include <sys/stat.h>

#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace vl {
namespace fs = std::filesystem;
namespace {

// The word of a 'SET <word> ...' line, as long as a space follows it.
std::optional<std::string_view> setting_word(std::string_view trimmed) {
    // "SET" must be in capitals, while callers compare the word after it without regard to ASCII
    // case.
    if (!trimmed.starts_with("SET ")) return std::nullopt;
    const std::string_view rest = trimmed.substr(4);
    const size_t space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    return rest.substr(0, space);
}

bool matches(std::string_view line, std::string_view key) {
    const auto word = setting_word(trim_unicode(line));
    return word && iequals_ascii(*word, key);
}

// A value written into a client text file must stay on its own line.
Result<void> refuse_line_breaks(std::string_view what, std::string_view value) {
    // The explicit length of 3 keeps the NUL in the search set; a plain literal would end before
    // it.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return fail(Error::message(std::string(what) + " holds a line break or a NUL character"));
    return {};
}

// Config.wtf as text: a missing file is empty; an unreadable or non-UTF-8 one is an error, so
// that an edit never replaces the player's other settings with a single line.
Result<std::string> read_config_wtf(const fs::path& game) {
    auto bytes = read_whole_file(config_wtf_path(game));
    // Only a first error link of ENOENT means an absent file; any other failure is passed on.
    if (!bytes) {
        const auto& link = bytes.error().chain().front();
        if (link.kind == ErrorLink::Kind::Io && link.raw_os_error == ENOENT) return std::string();
        return fail(std::move(bytes.error()));
    }
    // The lossy conversion changes only invalid input, so any difference shows that the bytes were
    // not UTF-8.
    if (lossy_utf8(*bytes) != *bytes) return fail(Error::message("Config.wtf is not UTF-8 text"));
    return std::move(*bytes);
}

Result<void> create_wtf(const fs::path& game) {
    std::error_code ec;
    fs::create_directories(game / "WTF", ec);
    if (ec) return fail(Error::from_code(ec));
    return {};
}

} // namespace

// Accepts LF and CRLF. A final newline adds no empty line, so "a\r\nb\n" gives "a" and "b", and
// empty text gives no lines.
std::vector<std::string> split_client_lines(std::string_view text) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        const bool last = j == std::string_view::npos;
        if (last) j = text.size();
        std::string_view line = text.substr(i, j - i);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        i = last ? text.size() : j + 1;
    }
    return lines;
}

// Every line gets CRLF, the last included, so an edit also converts a file with LF endings, and
// the callers then see it as changed even if the value is the same.
std::string join_client_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

fs::path realmlist_path(const fs::path& game, std::string_view locale) {
    return game / "Data" / locale / "realmlist.wtf";
}

fs::path config_wtf_path(const fs::path& game) { return game / "WTF" / "Config.wtf"; }

// Replaces every line that sets `key`, so repeats all end up with the same value, and appends a
// line if there is none. The replacement takes the spelling of `key`: `SET realmname "A"` becomes
// `SET realmName "B"`. The value is not escaped.
std::string set_config_value(std::string_view text, std::string_view key, std::string_view value) {
    const std::string line = "SET " + std::string(key) + " \"" + std::string(value) + "\"";
    std::vector<std::string> lines = split_client_lines(text);
    bool found = false;
    for (auto& l : lines) {
        if (matches(l, key)) {
            l = line;
            found = true;
        }
    }
    if (!found) lines.push_back(line);
    return join_client_lines(lines);
}

// The first matching line wins. An empty quoted value gives an empty string, which differs from
// the nullopt of an absent key.
std::optional<std::string> read_config_value(std::string_view text, std::string_view key) {
    for (const auto& line : split_client_lines(text)) {
        const std::string_view trimmed = trim_unicode(line);
        const auto word = setting_word(trimmed);
        if (!word || !iequals_ascii(*word, key)) continue;
        // Skips "SET ", the word and one space: for `SET realmName "Foo"` that is 4 + 9 + 1 = 14
        // characters, leaving `"Foo"`.
        std::string_view value = trim_unicode(trimmed.substr(4 + word->size() + 1));
        while (value.starts_with('"')) value.remove_prefix(1);
        while (value.ends_with('"')) value.remove_suffix(1);
        return std::string(value);
    }
    return std::nullopt;
}

// Both values are checked before the first write, so a refused one leaves both files as they were.
Result<void> set_realm(const fs::path& game, std::string_view locale, std::string_view logon_host,
                       std::string_view realm_name) {
    if (auto r = refuse_line_breaks("the logon host", logon_host); !r) return r;
    if (auto r = refuse_line_breaks("the realm name", realm_name); !r) return r;
    const std::string realmlist = "set realmlist " + std::string(logon_host) + "\r\n";
    if (auto r = replace_file(realmlist_path(game, locale), realmlist); !r) return r;
    if (auto r = create_wtf(game); !r) return r;
    auto text = read_config_wtf(game);
    if (!text) return fail(std::move(text.error()));
    std::string edited = set_config_value(*text, "realmName", realm_name);
    // A realmList line is updated only where the config already has one; it is never added here.
    if (read_config_value(*text, "realmList")) edited = set_config_value(edited, "realmList", logon_host);
    if (edited == *text) return {};
    return replace_file(config_wtf_path(game), edited);
}

// A missing or blank name is a success that leaves the config untouched, so a stored account name
// stays.
Result<void> set_account_name(const fs::path& game, const std::optional<std::string>& account_name) {
    if (!account_name) return {};
    const std::string_view name = trim_unicode(*account_name);
    if (name.empty()) return {};
    if (auto r = refuse_line_breaks("the account name", name); !r) return r;
    auto text = read_config_wtf(game);
    if (!text) return fail(std::move(text.error()));
    const std::string edited = set_config_value(*text, "accountName", name);
    if (edited == *text) return {};
    // The directory is made only once there is something to write.
    if (auto r = create_wtf(game); !r) return r;
    return replace_file(config_wtf_path(game), edited);
}

// Success is judged by whether the path can still be found afterwards, not by the removal's error
// code, so a cache that never existed also gives true.
bool clear_cache(const fs::path& game) {
    const fs::path cache = game / "Cache";
    std::error_code ec;
    fs::remove_all(cache, ec);
    struct stat st;
    return ::stat(cache.c_str(), &st) != 0;
}

// An empty stamp gives no key at all; otherwise realm "3" with stamp "ab" gives "3:ab".
std::optional<std::string> cache_key(std::string_view realm_id, std::string_view cache_stamp) {
    if (cache_stamp.empty()) return std::nullopt;
    return std::string(realm_id) + ":" + std::string(cache_stamp);
}

} // namespace vl
