#pragma once
// Compact JSON text written piece by piece, for records too large to build as one tree first: the
// status holds the whole feed, which may list tens of thousands of files, and a tree of it would
// take several times the text's size. The text is byte for byte what dumping the whole tree
// compactly would give (invalid UTF-8 replaced, nothing escaped that need not be).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.hpp"

namespace vl {

class JsonWriter {
public:
    // Opens an object or an array as the next value; closes the innermost one.
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // Names the next member of the open object.
    JsonWriter& key(std::string_view name);
    // A whole value: the next item of the open array, the member named by key(), or the text.
    JsonWriter& value(const ojson& v);
    // A text value; the same as value() with it, without making a value of it first.
    JsonWriter& text(std::string_view v);

    // Makes room for `bytes` more of text at once: a large text then needs no copies as it grows,
    // nor, at its largest, an old buffer beside the new one.
    void reserve(std::size_t bytes) { text_.reserve(text_.size() + bytes); }

    // The text written.
    std::string take() && { return std::move(text_); }

private:
    // A comma before every item of a container but its first, none after a key.
    void separate();
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);
    void append(const ojson& v);
    void append_text(std::string_view v);

    std::string text_;
    std::vector<bool> empty_; // per open container: nothing written in it yet
    bool after_key_ = false;
};

} // namespace vl
