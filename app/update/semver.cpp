/*
 * Turns version text into a SemVer and orders two of them. parse_semver cuts the text from its end
 * inwards: build metadata goes first, then the pre-release, and exactly three numbers must remain.
 * Both functions use the same number test to tell numeric identifiers from words, so an identifier
 * accepted as a number is also compared as one.
 */
#include "app/update/semver.hpp"

#include <charconv>

namespace vl {
namespace {

bool is_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == s.npos; }

std::optional<std::uint64_t> number(std::string_view s) {
    // A lone "0" passes, while "01" is refused.
    if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A value too large for 64 bits is refused here, not wrapped.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
        const size_t at = s.find(sep, start);
        // Empty parts are kept, so "1..3" gives three parts and fails later on the empty one.
        out.push_back(s.substr(start, at == s.npos ? s.npos : at - start));
        if (at == s.npos) return out;
        start = at + 1;
    }
}

bool is_identifier(std::string_view s) {
    return !s.empty() &&
           s.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-") == s.npos;
}

} // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // Build metadata goes before the dash is sought, because it may hold dashes itself:
    // "1.2.3+a-b" has no pre-release.
    if (const size_t plus = text.find('+'); plus != text.npos) {
        for (std::string_view id : split(text.substr(plus + 1), '.'))
            if (!is_identifier(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view pre;
    if (const size_t dash = text.find('-'); dash != text.npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        // Without this, "1.2.3-" would pass as the release 1.2.3.
        if (pre.empty()) return std::nullopt;
    }
    const auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    SemVer v;
    const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (!pre.empty()) {
        for (std::string_view id : split(pre, '.')) {
            if (!is_identifier(id) || (is_digits(id) && !number(id))) return std::nullopt;
            v.pre.emplace_back(id);
        }
    }
    return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        const auto na = number(a.pre[i]), nb = number(b.pre[i]);
        // By number "beta.2" ranks below "beta.11"; by bytes it would rank above.
        if (na && nb) {
            if (auto c = *na <=> *nb; c != 0) return c;
        } else if (na || nb) {
            return na ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = a.pre[i].compare(b.pre[i]) <=> 0; c != 0) {
            return c;
        }
    }
    return a.pre.size() <=> b.pre.size();
}

} // namespace vl
