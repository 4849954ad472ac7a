/*
 * Steps through UTF-8 with one hand-written decoder, utf8_step, whose sign tells a well-formed
 * sequence from a bad one; repairing, trimming and checking text all rest on it. The ASCII helpers
 * work on plain bytes and leave those from 0x80 up as they are. Nothing here keeps state, and a
 * function that returns a string_view gives a part of the caller's buffer, which must outlive the
 * result.
 */
#include "core/text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vl {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `s`, or the length of its maximal
// ill-formed prefix negated (at least one byte) when it is not well formed.
int utf8_step(std::string_view s, char32_t* out) {
    // `s` must not be empty, since its first byte is read at once. `out` may be null and is
    // written only on success.
    const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t c = b(0);
    if (c < 0x80) {
        if (out) *out = c;
        return 1;
    }
    int need;
    // These bounds hold for the second byte alone. They narrow after E0 and F0 to refuse overlong
    // forms, after ED to refuse the surrogates, and after F4 to stop at U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c == 0xE0) {
        need = 2;
        lo = 0xA0;
        cp = c & 0x0F;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
        cp = c & 0x0F;
    } else if (c == 0xED) {
        need = 2;
        hi = 0x9F;
        cp = c & 0x0F;
    } else if (c == 0xF0) {
        need = 3;
        lo = 0x90;
        cp = c & 0x07;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
        cp = c & 0x07;
    } else if (c == 0xF4) {
        need = 3;
        hi = 0x8F;
        cp = c & 0x07;
    } else
        return -1;
    for (int i = 1; i <= need; ++i) {
        // The i bytes accepted so far are the bad prefix: for E2 82 41 the third byte fails at i =
        // 2, so -2 comes back and decoding resumes at the 41.
        if (static_cast<size_t>(i) >= s.size()) return -i;
        const uint8_t t = b(i);
        const uint8_t l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (t < l || t > h) return -i;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (t & 0x3F);
    }
    if (out) *out = cp;
    return need + 1;
}

} // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        // The step is never 0, so the loop moves on whatever the bytes are.
        const int n = utf8_step(bytes.substr(i), nullptr);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<size_t>(n)));
            i += static_cast<size_t>(n);
        } else {
            out.append(kReplacement);
            i += static_cast<size_t>(-n);
        }
    }
    return out;
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool has_control_or_space(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const int n = utf8_step(text.substr(i), &cp);
        if (n <= 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || is_unicode_space(cp)) return true;
        i += static_cast<size_t>(n);
    }
    return false;
}

std::string_view trim_unicode(std::string_view text) {
    // Leading side: decode forwards.
    size_t start = 0;
    while (start < text.size()) {
        char32_t cp = 0;
        const int n = utf8_step(text.substr(start), &cp);
        if (n <= 0 || !is_unicode_space(cp)) break;
        start += static_cast<size_t>(n);
    }
    // Trailing side: find the start of each last character and decode it.
    size_t end = text.size();
    while (end > start) {
        size_t begin = end - 1;
        // Backs up over at most three continuation bytes, the most a sequence has. For "a" C2 A0,
        // begin moves from the A0 to the C2, and the pair decodes as U+00A0.
        while (begin > start && (static_cast<uint8_t>(text[begin]) & 0xC0) == 0x80 && end - begin < 4)
            --begin;
        char32_t cp = 0;
        const int n = utf8_step(text.substr(begin, end - begin), &cp);
        // A decoded length shorter than the span means stray bytes follow the character, so 20 80
        // is kept whole.
        if (n <= 0 || static_cast<size_t>(n) != end - begin || !is_unicode_space(cp)) break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string unicode_lower(std::string_view text) {
    const std::string valid = lossy_utf8(text);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    // The root locale keeps the result independent of the user's language.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
    // The size test comes first so that the subtraction cannot wrap. An empty suffix matches.
    return text.size() >= suffix.size() && iequals_ascii(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view final_name(std::string_view path) {
    std::string_view last;
    size_t i = 0;
    // "a/b/" yields the parts a, b and an empty one, so b stays the answer; the last j + 1 passes
    // the size and ends the loop.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != ".") last = part;
        i = j + 1;
    }
    return last == ".." ? std::string_view() : last;
}

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
    // std::from_chars refuses a leading "+", which the files we read may carry.
    if (text.starts_with('+')) text.remove_prefix(1);
    // Refuses a second sign, as in "++5", and a lone "+".
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12a" stops before the end and 4294967296 sets ec, so neither gives a number.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace vl
