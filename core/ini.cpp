#include "core/ini.hpp"

#include <map>
#include <set>

#include "core/file_io.hpp"
#include "core/text.hpp"

namespace vl {
namespace {

bool in_renderer_section(std::string_view section) { return iequals_ascii(section, kRendererSection); }

// Whether the line written for a pair reads back as that pair and nothing else: a key with blanks
// around it, a ";" in front or an "=" inside, a value with blanks around it, a line break that
// starts another line, or a line that reads as a section header would each change the file in
// another way than asked, and again on every write.
bool reads_back(std::string_view key, std::string_view value) {
    if (std::string_view(key).find_first_of(std::string_view("\r\n\0", 3)) != key.npos ||
        value.find_first_of(std::string_view("\r\n\0", 3)) != value.npos)
        return false;
    // A "[" in a key is refused outright: such a line looks like a header to a reader that does not
    // trim exactly as this one does.
    if (key.find('[') != key.npos) return false;
    const std::string line = std::string(key) + "=" + std::string(value);
    if (parse_section_header(line)) return false;
    const auto kv = parse_key_value(line);
    return kv && kv->first == key && kv->second == value;
}

} // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) return bytes;
    if (lossy_utf8(*bytes) != *bytes)
        return fail(Error::io(std::errc::illegal_byte_sequence, "file is not valid UTF-8"));
    return bytes;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == text.npos) {
            lines.push_back(text.substr(start));
            break;
        }
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> parse_section_header(std::string_view line) {
    line = trim_unicode(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return std::string(trim_unicode(line.substr(1, line.size() - 2)));
}

std::optional<std::pair<std::string, std::string>> parse_key_value(std::string_view line) {
    line = trim_unicode(line);
    if (line.empty() || line.front() == ';') return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == line.npos || eq == 0) return std::nullopt;
    return std::pair{std::string(trim_unicode(line.substr(0, eq))),
                     std::string(trim_unicode(line.substr(eq + 1)))};
}

std::string ini_key(std::string_view section, std::string_view key) {
    std::string k(section);
    k += '\n';
    k += key;
    return k;
}

IniMap parse_ini(std::string_view text) {
    IniMap map;
    std::string section;
    for (std::string_view line : split_lines(text)) {
        if (auto name = parse_section_header(line))
            section = std::move(*name);
        else if (auto kv = parse_key_value(line))
            map[ini_key(section, kv->first)] = std::move(kv->second);
    }
    return map;
}

Result<RendererSettings> read_renderer_settings(const std::filesystem::path& game_dir) {
    auto text = read_utf8_file(game_dir / kRendererIni);
    if (!text) return fail(std::move(text.error()).context(std::string(kRendererIni)));
    RendererSettings out;
    std::string section;
    for (std::string_view line : split_lines(*text)) {
        if (auto name = parse_section_header(line))
            section = std::move(*name);
        else if (auto kv = parse_key_value(line); kv && in_renderer_section(section))
            out.try_emplace(std::move(kv->first), std::move(kv->second)); // the first one stays
    }
    return out;
}

Result<void> check_renderer_settings(const SettingPairs& pairs) {
    for (const auto& [key, value] : pairs)
        if (!reads_back(key, value))
            return fail(Error::io(std::errc::invalid_argument, "a setting would not read back as written")
                            .context("cannot write " + std::string(kRendererIni)));
    // Keys match in any letter case: two spellings of one key would leave the line to whichever
    // comes last, and a second identical call could change the file again.
    std::map<std::string, std::string_view> spellings;
    for (const auto& [key, value] : pairs)
        if (const auto [it, fresh] = spellings.try_emplace(ascii_lower(key), key); !fresh)
            return fail(Error::io(std::errc::invalid_argument,
                                  '"' + std::string(it->second) + "\" and \"" + key + "\" name the same key")
                            .context("cannot write " + std::string(kRendererIni)));
    return {};
}

Result<void> write_renderer_settings(const std::filesystem::path& game_dir, const SettingPairs& pairs) {
    if (auto checked = check_renderer_settings(pairs); !checked) return checked;

    const auto path = game_dir / kRendererIni;
    auto text = read_utf8_file(path);
    if (!text) return fail(std::move(text.error()).context(std::string(kRendererIni)));

    std::vector<std::string> lines;
    for (std::string_view l : split_lines(*text)) lines.emplace_back(l);

    std::set<std::string> placed;
    std::optional<size_t> last_filled;
    std::string section;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto name = parse_section_header(lines[i])) {
            section = std::move(*name);
            continue;
        }
        if (!in_renderer_section(section)) continue;
        if (!trim_unicode(lines[i]).empty()) last_filled = i;
        const auto kv = parse_key_value(lines[i]);
        if (!kv) continue;
        for (const auto& [key, value] : pairs) {
            if (!iequals_ascii(key, kv->first)) continue;
            lines[i] = kv->first + "=" + value;
            placed.insert(key);
            break;
        }
    }

    std::vector<std::string> missing;
    for (const auto& [key, value] : pairs)
        if (!placed.contains(key)) missing.push_back(key + "=" + value);
    if (!missing.empty()) {
        if (last_filled) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*last_filled + 1), missing.begin(),
                         missing.end());
        } else {
            lines.push_back('[' + std::string(kRendererSection) + ']');
            lines.insert(lines.end(), missing.begin(), missing.end());
        }
    }

    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    out += "\r\n";
    if (out == *text) return {};
    if (auto w = replace_file(path, out); !w)
        return fail(std::move(w.error()).context("cannot write " + std::string(kRendererIni)));
    return {};
}

} // namespace vl
