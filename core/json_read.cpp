#include "core/json_read.hpp"

#include <limits>
#include <memory>

namespace vl {
namespace {

std::string escape_pointer_token(std::string_view token) {
    std::string out;
    for (char c : token) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string where(const JsonIn& in) {
    std::string pointer = in.pointer();
    return pointer.empty() ? std::string() : " at " + pointer;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Builds the value of a text in one pass, refusing nesting deeper than kMaxJsonDepth before it
// builds anything of the deeper level, and notes the keys each object repeats while that object is
// parsed. The library's own builder would keep only the last of a repeated key without a word.
template <class J>
class StrictBuilder : public nlohmann::json_sax<J> {
public:
    using typename nlohmann::json_sax<J>::number_integer_t;
    using typename nlohmann::json_sax<J>::number_unsigned_t;
    using typename nlohmann::json_sax<J>::number_float_t;
    using typename nlohmann::json_sax<J>::string_t;
    using typename nlohmann::json_sax<J>::binary_t;

    StrictBuilder(J& root, RepeatedKeys& repeated) : root_(root), repeated_(repeated) {}

    bool null() override { return put(J(nullptr)) != nullptr; }
    bool boolean(bool v) override { return put(J(v)) != nullptr; }
    bool number_integer(number_integer_t v) override { return put(J(v)) != nullptr; }
    bool number_unsigned(number_unsigned_t v) override { return put(J(v)) != nullptr; }
    bool number_float(number_float_t v, const string_t&) override { return put(J(v)) != nullptr; }
    bool string(string_t& v) override { return put(J(std::move(v))) != nullptr; }
    bool binary(binary_t&) override { return false; } // JSON text holds none

    bool start_object(std::size_t) override { return open(J::object(), true); }
    bool key(string_t& k) override {
        Frame& f = frames_.back();
        if (!f.seen.insert(k).second) note_repeat(k);
        f.key = k;
        return true;
    }
    bool end_object() override {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(J::array(), false); }
    bool end_array() override {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        std::string_view what = ex.what();
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest says what and where.
        if (auto end = what.find("] "); !what.empty() && what.front() == '[' && end != what.npos)
            what.remove_prefix(end + 2);
        message_ = std::string(what);
        return false;
    }

    const std::string& message() const { return message_; }

private:
    struct Frame {
        J* value;
        bool object;
        std::set<std::string> seen; // an object's keys so far
        std::string key;            // an object's current key
        std::size_t count = 0;      // an array's items so far
    };

    // Places a value in the container being filled (or as the whole value); where it now lies.
    J* put(J&& v) {
        if (frames_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& f = frames_.back();
        if (f.object) {
            // A repeated key lands on the slot of its first occurrence: the later value wins.
            J& slot = (*f.value)[f.key];
            slot = std::move(v);
            return &slot;
        }
        f.value->push_back(std::move(v));
        ++f.count;
        return &f.value->back();
    }

    bool open(J&& container, bool object) {
        if (frames_.size() >= kMaxJsonDepth) {
            message_ = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        // The container's address stays put while it is filled: its parent does not grow meanwhile.
        J* at = put(std::move(container));
        frames_.push_back(Frame{at, object, {}, {}, 0});
        return true;
    }

    // The open object repeats `k`: note it, and forget what the value it replaces had noted.
    void note_repeat(const std::string& k) {
        RepeatedKeys* node = &repeated_;
        for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            auto& next = f.object ? node->members[f.key] : node->items[f.count - 1];
            if (!next) next = std::make_unique<RepeatedKeys>();
            node = next.get();
        }
        node->keys.insert(k);
        node->members.erase(k);
    }

    J& root_;
    RepeatedKeys& repeated_;
    std::vector<Frame> frames_;
    std::string message_;
};

template <class J>
Result<void> parse_strict(std::string_view text, J& value, RepeatedKeys& repeated) {
    // The library's lexer takes a NUL byte for the end of the input, which would let anything
    // after it pass; a raw NUL is never valid JSON text.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return fail(Error::message("invalid JSON: a NUL byte at offset " + std::to_string(nul)));
    // The library skips a byte-order mark; only white space may come before the value.
    if (text.starts_with(kByteOrderMark)) return fail(Error::message("invalid JSON: a byte-order mark"));
    StrictBuilder<J> builder(value, repeated);
    if (!J::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true))
        return fail(Error::message("invalid JSON: " + builder.message()));
    return {};
}

std::string describe(const ojson& v) {
    switch (v.type()) {
    case ojson::value_t::null:
        return "null";
    case ojson::value_t::boolean:
        return v.get<bool>() ? "true" : "false";
    case ojson::value_t::string:
        return "a string";
    case ojson::value_t::number_unsigned:
        return "the number " + std::to_string(v.get<std::uint64_t>());
    case ojson::value_t::number_integer:
        return "the negative number " + std::to_string(v.get<std::int64_t>());
    case ojson::value_t::number_float:
        return "a number that is not a whole number in range";
    case ojson::value_t::array:
        return "an array";
    case ojson::value_t::object:
        return "an object";
    default:
        return "another kind of value";
    }
}

} // namespace

std::optional<std::string> RepeatedKeys::any() const {
    if (!keys.empty()) return *keys.begin();
    for (const auto& [k, below] : members)
        if (auto found = below->any()) return found;
    for (const auto& [i, below] : items)
        if (auto found = below->any()) return found;
    return std::nullopt;
}

Result<JsonDoc> parse_json_doc(std::string_view text) {
    JsonDoc doc;
    if (auto r = parse_strict(text, doc.value, doc.repeated); !r) return fail(std::move(r.error()));
    return doc;
}

namespace {

template <class J>
Result<J> parse_without_repeats(std::string_view text) {
    J value;
    RepeatedKeys repeated;
    if (auto r = parse_strict(text, value, repeated); !r) return fail(std::move(r.error()));
    if (const auto key = repeated.any()) return fail(Error::message("duplicate field `" + *key + "`"));
    return value;
}

} // namespace

Result<ojson> parse_json_document(std::string_view text) { return parse_without_repeats<ojson>(text); }

Result<nlohmann::json> parse_json_text(std::string_view text) {
    return parse_without_repeats<nlohmann::json>(text);
}

JsonIn JsonIn::child(std::string_view k, const ojson& v) const {
    const RepeatedKeys* below = nullptr;
    if (repeated) {
        const auto it = repeated->members.find(std::string(k));
        if (it != repeated->members.end()) below = it->second.get();
    }
    return JsonIn{&v, below, this, k, std::nullopt};
}

JsonIn JsonIn::child(std::size_t i, const ojson& v) const {
    const RepeatedKeys* below = nullptr;
    if (repeated) {
        const auto it = repeated->items.find(i);
        if (it != repeated->items.end()) below = it->second.get();
    }
    return JsonIn{&v, below, this, {}, i};
}

bool JsonIn::repeats(std::string_view k) const { return repeated && repeated->keys.contains(std::string(k)); }

std::string JsonIn::pointer() const {
    if (!parent) return {};
    return parent->pointer() + "/" + (index ? std::to_string(*index) : escape_pointer_token(key));
}

Error json_type_error(const JsonIn& in, std::string_view expected) {
    return Error::message("invalid type" + where(in) + ": found " + describe(*in.value) + ", expected " +
                          std::string(expected));
}

Result<void> read_json(const JsonIn& in, std::string& out) {
    if (!in.value->is_string()) return fail(json_type_error(in, "a string"));
    out = in.value->get<std::string>();
    return {};
}

Result<void> read_json(const JsonIn& in, bool& out) {
    if (!in.value->is_boolean()) return fail(json_type_error(in, "true or false"));
    out = in.value->get<bool>();
    return {};
}

Result<void> read_json(const JsonIn& in, std::uint8_t& out) {
    // Only the parser's unsigned integers qualify: 1.0, 1e2 and negatives have other types.
    if (!in.value->is_number_unsigned() || in.value->get<std::uint64_t>() > 255)
        return fail(json_type_error(in, "a whole number from 0 to 255"));
    out = static_cast<std::uint8_t>(in.value->get<std::uint64_t>());
    return {};
}

Result<void> read_json(const JsonIn& in, std::uint64_t& out) {
    // Numbers beyond 64 bits reach the parser's floating type and are refused here.
    if (!in.value->is_number_unsigned())
        return fail(json_type_error(in, "a whole number from 0 to 18446744073709551615"));
    out = in.value->get<std::uint64_t>();
    return {};
}

Result<void> read_json(const JsonIn& in, ojson& out) {
    out = *in.value;
    return {};
}

RecordReader::RecordReader(const JsonIn& in, std::string_view record) : in_(in), record_(record) {
    if (!in.value->is_object() && !in.value->is_array())
        error_ = json_type_error(in, "a " + record_ + " record (an object or an array)");
}

const ojson* RecordReader::locate(std::string_view key, size_t index) {
    const ojson& v = *in_.value;
    if (v.is_array()) return index < v.size() ? &v[index] : nullptr;
    if (in_.repeats(key)) {
        error_ = Error::message("duplicate field `" + std::string(key) + "`" + where(in_));
        return nullptr;
    }
    auto it = v.find(std::string(key));
    return it == v.end() ? nullptr : &*it;
}

Error RecordReader::missing(std::string_view key) const {
    return Error::message("missing field `" + std::string(key) + "`" + where(in_));
}

Result<void> RecordReader::finish() {
    if (error_) return fail(std::move(*error_));
    if (in_.value->is_array() && in_.value->size() > fields_)
        return fail(Error::message("invalid length " + std::to_string(in_.value->size()) + where(in_) +
                                   ": a " + record_ + " record has " + std::to_string(fields_) + " fields"));
    return {};
}

} // namespace vl
