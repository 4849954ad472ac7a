#include "core/spots.hpp"

#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <string>
#include <tuple>

#include "core/ini.hpp"
#include "core/local_time.hpp"
#include "core/text.hpp"

namespace vl {
namespace {

constexpr std::string_view kBlockStart = "[spot ";
constexpr std::int64_t kScreenshotWindow = 600;

std::string_view trim_end(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) return text.substr(0, 0);
    return text.substr(0, static_cast<size_t>(trimmed.data() + trimmed.size() - text.data()));
}

// A signed 32-bit whole number with an optional sign; -1 for anything else.
std::int32_t map_number(std::optional<std::string> value) {
    if (!value) return -1;
    std::string_view v = *value;
    if (v.starts_with('+')) {
        v.remove_prefix(1);
        if (v.starts_with('-')) return -1;
    }
    std::int32_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    return ec == std::errc() && end == v.data() + v.size() ? n : -1;
}

// Whether the value reads as a 32-bit float of at least 0.5: the decimal number rounded to the
// nearest float, so a number beyond the float's range is infinite and one below it is zero (or a
// tiny subnormal), however its digits and exponent are spread.
bool indoors_flag(std::optional<std::string> value) {
    if (!value) return false;
    std::string_view v = *value;
    if (v.starts_with('+')) {
        v.remove_prefix(1);
        if (v.starts_with('-')) return false;
    }
    float f = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
    if (end != v.data() + v.size() || v.empty() || v.front() == '+') return false;
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone here; strtof gives the rounded one (the digits are
        // known to be a plain decimal number, and the C locale reads its point).
        static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
        const std::string digits(v);
        f = ::strtof_l(digits.c_str(), nullptr, c_locale);
    } else if (ec != std::errc()) {
        return false;
    }
    return f >= 0.5f;
}

std::string crlf_text(std::string_view block) {
    std::string lf;
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] == '\r' && i + 1 < block.size() && block[i + 1] == '\n') continue;
        lf += block[i];
    }
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t end = lf.find('\n', start);
        out.append(lf, start, end == lf.npos ? lf.npos : end - start);
        out += "\r\n";
        if (end == lf.npos) break;
        start = end + 1;
    }
    return out;
}

std::optional<Spot> parse_block(std::string_view content) {
    const std::string block = std::string(kBlockStart) + std::string(trim_end(content));
    const size_t close = block.find(']', kBlockStart.size());
    if (close == block.npos) return std::nullopt;
    const auto number = parse_u32_decimal(
        trim_unicode(std::string_view(block).substr(kBlockStart.size(), close - kBlockStart.size())));
    if (!number) return std::nullopt;
    auto saved = spot_value(block, "saved");
    if (!saved) return std::nullopt;

    Spot spot;
    spot.number = *number;
    spot.saved = std::move(*saved);
    spot.map = map_number(spot_value(block, "map"));
    if (auto t = spot_value(block, "game time")) spot.gameTime = t->substr(0, t->find(' '));
    if (auto w = spot_value(block, "weather")) spot.weather = std::move(*w);
    spot.indoors = indoors_flag(spot_value(block, "indoors"));
    if (auto s = spot_value(block, "settings"); s && *s != "not saved") {
        std::replace(s->begin(), s->end(), '\\', '/');
        spot.settings = std::move(*s);
    }
    spot.text = crlf_text(block);
    return spot;
}

} // namespace

std::optional<std::string> spot_value(std::string_view block, std::string_view key) {
    for (std::string_view line : split_lines(block)) {
        if (line.size() < key.size() + 3 || !line.starts_with(key) || line.substr(key.size(), 3) != " = ")
            continue;
        return std::string(trim_unicode(line.substr(key.size() + 3)));
    }
    return std::nullopt;
}

std::vector<Spot> parse_spots(std::string_view text) {
    std::vector<Spot> spots;
    size_t at = text.find(kBlockStart);
    while (at != text.npos) {
        const size_t from = at + kBlockStart.size();
        const size_t next = text.find(kBlockStart, from);
        const std::string_view content = text.substr(from, next == text.npos ? text.npos : next - from);
        if (auto spot = parse_block(content)) spots.push_back(std::move(*spot));
        at = next;
    }
    return spots;
}

std::vector<Spot> read_spots(const std::filesystem::path& game_dir) {
    // The commands read spots on the page's thread: a FIFO named like the file must not hold it
    // (the reader takes regular files only).
    const auto text = read_utf8_file(game_dir / kSpotsFile);
    if (!text) return {};
    std::vector<Spot> spots = parse_spots(*text);
    std::stable_sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) {
        if (a.saved != b.saved) return a.saved > b.saved;
        return a.number > b.number;
    });
    return spots;
}

namespace {

// The saved local time as an instant, or none when it does not name exactly one.
std::optional<std::int64_t> saved_instant(std::string_view saved) {
    const auto local = parse_local_date_time(saved);
    if (!local) return std::nullopt;
    return local_to_unix(*local);
}

} // namespace

std::optional<std::filesystem::path> find_spot_screenshot(const std::filesystem::path& game_dir,
                                                          std::string_view saved) {
    if (!saved_instant(saved)) return std::nullopt;
    return ScreenshotIndex(game_dir).find(saved);
}

ScreenshotIndex::ScreenshotIndex(const std::filesystem::path& game_dir) : folder_(game_dir / "Screenshots") {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder_, ec), end;
    if (ec) return;
    for (std::size_t order = 0; it != end; it.increment(ec), ++order) {
        if (ec) break;
        std::string name = it->path().filename().native();
        const std::string lower = ascii_lower(name);
        if (!lower.ends_with(".jpg") && !lower.ends_with(".png")) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) continue;
        shots_.push_back({static_cast<std::int64_t>(st.st_mtim.tv_sec), order, std::move(name)});
    }
    std::sort(shots_.begin(), shots_.end(),
              [](const Shot& a, const Shot& b) { return std::tie(a.mtime, a.order) < std::tie(b.mtime, b.order); });
}

std::optional<std::filesystem::path> ScreenshotIndex::find(std::string_view saved) const {
    const auto target = saved_instant(saved);
    if (!target) return std::nullopt;
    const auto first_at = [this](std::int64_t mtime) {
        return std::lower_bound(shots_.begin(), shots_.end(), mtime,
                                [](const Shot& s, std::int64_t t) { return s.mtime < t; });
    };
    // The closest shots lie on either side of the target; within one modification time the first
    // listed comes first.
    const Shot* best = nullptr;
    std::int64_t best_distance = 0;
    const auto consider = [&](const Shot& shot) {
        const std::int64_t distance = std::abs(*target - shot.mtime);
        if (distance > kScreenshotWindow) return;
        if (!best || distance < best_distance || (distance == best_distance && shot.order < best->order)) {
            best = &shot;
            best_distance = distance;
        }
    };
    const auto at_or_after = first_at(*target);
    if (at_or_after != shots_.end()) consider(*at_or_after);
    if (at_or_after != shots_.begin()) consider(*first_at(std::prev(at_or_after)->mtime));
    if (!best) return std::nullopt;
    return folder_ / best->name;
}

} // namespace vl
