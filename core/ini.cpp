#include "core/ini.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "core/paths.hpp"
#include "core/text.hpp"

namespace vl {
namespace {

bool in_renderer_section(std::string_view section) { return iequals_ascii(section, kRendererSection); }

bool holds_line_break_or_nul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

} // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) return bytes;
    if (lossy_utf8(*bytes) != *bytes)
        return fail(Error::io(std::errc::illegal_byte_sequence, "file is not valid UTF-8"));
    return bytes;
}

Result<void> write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(Error::from_errno(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return fail(Error::from_errno(err));
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return fail(Error::from_errno(errno));
    return {};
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
    for (auto& [composite, value] : parse_ini(*text)) {
        const size_t lf = composite.find('\n');
        if (in_renderer_section(std::string_view(composite).substr(0, lf)))
            out[composite.substr(lf + 1)] = value;
    }
    return out;
}

Result<void> write_renderer_settings(const std::filesystem::path& game_dir, const SettingPairs& pairs) {
    // A line break in a key or value would add lines or whole sections to the player's file, and
    // a key with "=" or "[" would write a different key or a section header.
    for (const auto& [key, value] : pairs) {
        if (holds_line_break_or_nul(key) || holds_line_break_or_nul(value))
            return fail(Error::io(std::errc::invalid_argument, "a setting holds a line break or NUL")
                            .context("cannot write " + std::string(kRendererIni)));
        if (key.find_first_of("=[") != std::string::npos)
            return fail(Error::io(std::errc::invalid_argument, "a setting's key holds \"=\" or \"[\"")
                            .context("cannot write " + std::string(kRendererIni)));
    }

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
            lines.push_back("[" + std::string(kRendererSection) + "]");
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
    if (auto w = write_file_bytes(path, out); !w)
        return fail(std::move(w.error()).context("cannot write " + std::string(kRendererIni)));
    return {};
}

} // namespace vl
