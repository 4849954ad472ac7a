/*
 * Merges three versions of an INI file, the new contents, the player's copy and the old defaults,
 * into one text that replaces the player's copy. The new text is walked line by line and sets the
 * layout, while lookups in the three maps decide each key. Player additions to a section are
 * flushed when that section ends, and sections absent from the new text are gathered last. Nothing
 * is written until the whole result is built.
 */
#include "core/carry_over.hpp"

#include <algorithm>
#include <set>

#include "core/file_io.hpp"
#include "core/text.hpp"

namespace vl {
namespace {

std::string_view section_of(std::string_view composite) { return composite.substr(0, composite.find('\n')); }

std::string_view key_of(std::string_view composite) { return composite.substr(composite.find('\n') + 1); }

// Keys come from the text rather than from the parsed map, so that carried lines keep the player's
// order. Keys above the first header get the empty section name.
std::vector<std::string> player_keys(std::string_view text) {
    std::vector<std::string> keys;
    std::string section;
    for (std::string_view line : split_lines(text)) {
        if (auto name = parse_section_header(line))
            section = std::move(*name);
        else if (auto kv = parse_key_value(line))
            keys.push_back(ini_key(section, kv->first));
    }
    return keys;
}

} // namespace

bool value_differs(const IniMap& d, const IniMap& u, const std::string& key) {
    const auto in_u = u.find(key);
    if (in_u == u.end()) return false;
    const auto in_d = d.find(key);
    return in_d == d.end() || in_d->second != in_u->second;
}

void carry_section_extras(const CarryContext& ctx, std::vector<std::string>& out, std::string_view section) {
    for (const std::string& k : ctx.player_keys) {
        if (section_of(k) != section || ctx.n.contains(k) || !value_differs(ctx.d, ctx.u, k)) continue;
        out.push_back(std::string(key_of(k)) + "=" + ctx.u.at(k));
    }
}

Result<void> carry_over_ini(const std::filesystem::path& game_dir, std::string_view name,
                            std::string_view new_contents, const std::optional<std::string>& old_defaults,
                            bool installed_before) {
    const std::string new_text = lossy_utf8(new_contents);
    const auto path = game_dir / name;
    const auto player = read_utf8_file(path);
    if (!player) {
        // A regions file the player removed stays removed; the main file is always needed.
        if (!installed_before || name == kRendererIni) return replace_file(path, new_text);
        return {};
    }

    // Without old defaults, `d` is empty, so every key the player has counts as changed and keeps
    // its value.
    CarryContext ctx{parse_ini(new_text), parse_ini(*player), parse_ini(old_defaults.value_or("")),
                     player_keys(*player)};
    std::vector<std::string> out;
    // The unnamed section counts as seen from the start; otherwise its extras would be written
    // again below under a "[]" header.
    std::set<std::string, std::less<>> seen{""};
    std::string section;
    for (std::string_view line : split_lines(new_text)) {
        if (auto header = parse_section_header(line)) {
            // Must run before `section` changes and before the header is written, so that the
            // extras end up inside the section they belong to.
            carry_section_extras(ctx, out, section);
            section = std::move(*header);
            seen.insert(section);
            out.emplace_back(line);
        } else if (auto kv = parse_key_value(line)) {
            const std::string k = ini_key(section, kv->first);
            if (ctx.u.contains(k)) {
                // With an old default of 1 and a new value of 2, a player's 1 becomes 2, but a
                // player's 5 stays 5.
                if (value_differs(ctx.d, ctx.u, k))
                    out.push_back(kv->first + "=" + ctx.u.at(k));
                else
                    out.emplace_back(line);
            } else if (!ctx.d.contains(k)) {
                // A key in neither older file is new and is kept; one that only the player's file
                // lacks was removed by the player and is dropped.
                out.emplace_back(line);
            }
        } else {
            out.emplace_back(line);
        }
    }
    // No header follows the last section, so its extras are flushed here.
    carry_section_extras(ctx, out, section);

    // Whole sections of the player's file that the new version does not ship.
    std::vector<std::string> order;
    std::vector<std::vector<std::string>> groups;
    for (const std::string& k : ctx.player_keys) {
        const std::string_view s = section_of(k);
        if (seen.contains(s) || !value_differs(ctx.d, ctx.u, k)) continue;
        auto at = std::find(order.begin(), order.end(), s);
        if (at == order.end()) {
            order.emplace_back(s);
            groups.emplace_back();
            // The insertion may have invalidated `at`, so it is taken again; its offset also
            // indexes `groups`.
            at = order.end() - 1;
        }
        groups[static_cast<size_t>(at - order.begin())].push_back(std::string(key_of(k)) + "=" + ctx.u.at(k));
    }
    for (size_t i = 0; i < order.size(); ++i) {
        out.push_back("[" + order[i] + "]");
        out.insert(out.end(), groups[i].begin(), groups[i].end());
    }

    std::string text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) text += "\r\n";
        text += out[i];
    }
    text += "\r\n";
    return replace_file(path, text);
}

} // namespace vl
