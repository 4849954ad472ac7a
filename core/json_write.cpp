/*
 * Builds compact JSON by appending to one string, with no tree kept. Containers, keys and values
 * first pass through separate(), which picks the comma from the stack of open containers and the
 * flag that key() leaves. Callers must pair every begin with its end.
 */
#include "core/json_write.hpp"

#include <algorithm>

namespace vl {

void JsonWriter::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (empty_.empty()) return;
    if (!empty_.back()) text_ += ',';
    // In {"a":1,"b":2}, key a finds true and writes no comma, its value only clears the key flag,
    // and key b finds false.
    empty_.back() = false;
}

// The replace handler matters: the library's default throws on invalid UTF-8.
void JsonWriter::append(const ojson& v) { text_ += v.dump(-1, ' ', false, ojson::error_handler_t::replace); }

// Printable ASCII other than the quote and the backslash is written as it is; anything else (a
// control character, UTF-8 to check) goes through the library's own escaping.
void JsonWriter::append_text(std::string_view v) {
    const bool plain = std::all_of(v.begin(), v.end(),
                                   [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (!plain) return append(ojson(v));
    text_ += '"';
    text_ += v;
    text_ += '"';
}

JsonWriter& JsonWriter::open(char bracket) {
    separate();
    text_ += bracket;
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    text_ += bracket;
    // The parent was marked non-empty at opening, so a sibling gets its comma.
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_object() { return open('{'); }
JsonWriter& JsonWriter::end_object() { return close('}'); }
JsonWriter& JsonWriter::begin_array() { return open('['); }
JsonWriter& JsonWriter::end_array() { return close(']'); }

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    append_text(name);
    text_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(const ojson& v) {
    separate();
    append(v);
    return *this;
}

JsonWriter& JsonWriter::text(std::string_view v) {
    separate();
    append_text(v);
    return *this;
}

} // namespace vl
