#include "core/json_read.hpp"

#include <limits>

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

std::string where(const std::string& pointer) { return pointer.empty() ? std::string() : " at " + pointer; }

// A first pass over the text that notes, for every object, the keys it names more than once.
// The DOM parser keeps only the last of them, so repeats must be caught before it runs.
class RepeatFinder : public nlohmann::json_sax<ojson> {
public:
    explicit RepeatFinder(std::set<std::pair<std::string, std::string>>& repeated) : repeated_(repeated) {}

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    bool start_object(std::size_t) override {
        std::string p = next_pointer();
        stack_.push_back({true, std::move(p), {}, {}, 0});
        return true;
    }
    bool key(string_t& k) override {
        Frame& f = stack_.back();
        if (!f.keys.insert(k).second) repeated_.insert({f.pointer, k});
        f.key = k;
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        std::string p = next_pointer();
        stack_.push_back({false, std::move(p), {}, {}, 0});
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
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
        bool object;
        std::string pointer;
        std::set<std::string> keys;
        std::string key;
        size_t index;
    };

    bool scalar() {
        if (!stack_.empty() && !stack_.back().object) ++stack_.back().index;
        return true;
    }
    // The pointer of a container that begins now, counting it as one element of an array parent.
    std::string next_pointer() {
        if (stack_.empty()) return {};
        Frame& f = stack_.back();
        if (f.object) return f.pointer + "/" + escape_pointer_token(f.key);
        return f.pointer + "/" + std::to_string(f.index++);
    }

    std::set<std::pair<std::string, std::string>>& repeated_;
    std::vector<Frame> stack_;
    std::string message_;
};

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

Result<JsonDoc> parse_json_doc(std::string_view text) {
    // The library's lexer takes a NUL byte for the end of the input, which would let anything
    // after it pass; a raw NUL is never valid JSON text.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        return fail(Error::message("invalid JSON: a NUL byte at offset " + std::to_string(nul)));
    JsonDoc doc;
    RepeatFinder finder(doc.repeated);
    if (!ojson::sax_parse(text, &finder, nlohmann::detail::input_format_t::json, true))
        return fail(Error::message("invalid JSON: " + finder.message()));
    doc.value = ojson::parse(text, nullptr, false);
    return doc;
}

JsonIn JsonIn::child(std::string_view key, const ojson& v) const {
    return JsonIn{&v, pointer + "/" + escape_pointer_token(key), doc};
}

JsonIn JsonIn::child(size_t index, const ojson& v) const {
    return JsonIn{&v, pointer + "/" + std::to_string(index), doc};
}

bool JsonIn::repeats(std::string_view key) const {
    return doc && doc->repeated.contains({pointer, std::string(key)});
}

Error json_type_error(const JsonIn& in, std::string_view expected) {
    return Error::message("invalid type" + where(in.pointer) + ": found " + describe(*in.value) +
                          ", expected " + std::string(expected));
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
        error_ = Error::message("duplicate field `" + std::string(key) + "`" + where(in_.pointer));
        return nullptr;
    }
    auto it = v.find(std::string(key));
    return it == v.end() ? nullptr : &*it;
}

Error RecordReader::missing(std::string_view key) const {
    return Error::message("missing field `" + std::string(key) + "`" + where(in_.pointer));
}

Result<void> RecordReader::finish() {
    if (error_) return fail(std::move(*error_));
    if (in_.value->is_array() && in_.value->size() > fields_)
        return fail(Error::message("invalid length " + std::to_string(in_.value->size()) +
                                   where(in_.pointer) + ": a " + record_ + " record has " +
                                   std::to_string(fields_) + " fields"));
    return {};
}

} // namespace vl
