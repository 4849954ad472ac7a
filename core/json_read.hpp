#pragma once
// Strict reading of the launcher's JSON records (preferences, feeds, service answers).
//
// The rules, the same for every record:
// - the text is one JSON value with optional white space around it;
// - a record is an object (unknown keys are skipped) or an array of its values in field order
//   (missing trailing values take their defaults; a longer array is refused);
// - a known key given twice is refused ("duplicate field `key`"); inside a text-to-text map the
//   later value wins;
// - a required key that is absent is refused ("missing field `key`");
// - types are exact: a string for text, true/false for a flag, a non-negative whole number within
//   range for a number (1.0, 1e2 and -1 are refused), an array for a list, an object of strings
//   for a map; null only for optional fields.
//
// A record type T takes part by declaring, in namespace vl, an overload
//     Result<void> read_json(const JsonIn& in, T& out);
// built with RecordReader, and is then read with read_record_text<T> or read_record_value<T>.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace vl {

// Records keep their documented key order when written, so the launcher works with ordered JSON.
using ojson = nlohmann::ordered_json;

// The value, or null when it is absent: records write every absent value as null, never omit it.
template <class T>
ojson optional_json(const std::optional<T>& v) {
    return v ? ojson(*v) : ojson(nullptr);
}

// Records accept no deeper nesting than this; a deeper text is refused before any value of it is
// built, so no walk or copy of a value ever recurses without bound.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The keys that the objects of a parsed text named more than once, as the objects were parsed.
// Only the objects that repeated a key, and the containers on their way, have an entry. A value
// that a later one of the same key replaced takes its entries with it.
struct RepeatedKeys {
    std::set<std::string> keys;
    std::map<std::string, std::unique_ptr<RepeatedKeys>> members;
    std::map<std::size_t, std::unique_ptr<RepeatedKeys>> items;

    // A key repeated anywhere at or below here, or none.
    std::optional<std::string> any() const;
};

// A parsed text together with the keys it repeated.
struct JsonDoc {
    ojson value;
    RepeatedKeys repeated;
};

// The one entry point for every JSON text from outside. A text is one JSON value with white space
// around it and nothing else: no byte-order mark, no NUL byte (the library would stop reading at
// it), nesting no deeper than kMaxJsonDepth. The error names the cause. The keys repeated in it are
// noted for the record reader, which refuses them in records and keeps the later value in maps.
Result<JsonDoc> parse_json_doc(std::string_view text);
// An untyped document (a service's answer, a settings document), which has no map in which a key
// could repeat: refused as well when any object in it names a key twice ("duplicate field `key`").
Result<ojson> parse_json_document(std::string_view text);
// The same, as a plain (sorted) JSON value.
Result<nlohmann::json> parse_json_text(std::string_view text);

// A value being read: the value, its repeated keys (null for a value built in memory, which
// cannot repeat a key) and where it lies below its document, kept as a link to its parent so that
// the JSON pointer of a message is built only when a message needs it.
struct JsonIn {
    const ojson* value;
    const RepeatedKeys* repeated = nullptr;
    const JsonIn* parent = nullptr;
    std::string_view key;
    std::optional<std::size_t> index;

    // The top of a parsed document, or a value built in memory.
    static JsonIn root(const JsonDoc& doc) { return JsonIn{&doc.value, &doc.repeated, nullptr, {}, {}}; }
    static JsonIn of(const ojson& value) { return JsonIn{&value, nullptr, nullptr, {}, {}}; }

    // The value under `key` of this object, located below this one (which must outlive it).
    JsonIn child(std::string_view key, const ojson& v) const;
    // The value at `index` of this array, located below this one (which must outlive it).
    JsonIn child(std::size_t index, const ojson& v) const;
    // Whether this object named `key` more than once in the source text.
    bool repeats(std::string_view key) const;
    // Where the value lies, as a JSON pointer ("" for the top).
    std::string pointer() const;
};

// An "invalid type" error for the value at `in`, naming what was expected.
Error json_type_error(const JsonIn& in, std::string_view expected);

// Scalar, list and map readers; each refuses a value of any other JSON type.
Result<void> read_json(const JsonIn& in, std::string& out);
Result<void> read_json(const JsonIn& in, bool& out);
Result<void> read_json(const JsonIn& in, std::uint8_t& out);
Result<void> read_json(const JsonIn& in, std::uint64_t& out);
// Any JSON value, kept as it is.
Result<void> read_json(const JsonIn& in, ojson& out);

// Declared together so that each may hold the others (a list of maps, a map of optional values).
template <class T>
Result<void> read_json(const JsonIn& in, std::optional<T>& out);
template <class T>
Result<void> read_json(const JsonIn& in, std::vector<T>& out);
template <class T>
Result<void> read_json(const JsonIn& in, std::map<std::string, T>& out);

// null gives none; anything else is read as T.
template <class T>
Result<void> read_json(const JsonIn& in, std::optional<T>& out) {
    if (in.value->is_null()) {
        out.reset();
        return {};
    }
    T v{};
    if (auto r = read_json(in, v); !r) return r;
    out = std::move(v);
    return {};
}

// A list: a JSON array whose items all read as T.
template <class T>
Result<void> read_json(const JsonIn& in, std::vector<T>& out) {
    if (!in.value->is_array()) return fail(json_type_error(in, "a list"));
    std::vector<T> items;
    items.reserve(in.value->size());
    for (size_t i = 0; i < in.value->size(); ++i) {
        T v{};
        if (auto r = read_json(in.child(i, (*in.value)[i]), v); !r) return r;
        items.push_back(std::move(v));
    }
    out = std::move(items);
    return {};
}

// A map ordered by key from an object whose values all read as T (text-to-text maps, the patch
// manifest); a repeated key keeps the later value.
template <class T>
Result<void> read_json(const JsonIn& in, std::map<std::string, T>& out) {
    if (!in.value->is_object()) return fail(json_type_error(in, "an object"));
    std::map<std::string, T> m;
    for (const auto& [k, v] : in.value->items()) {
        T item{};
        if (auto r = read_json(in.child(k, v), item); !r) return r;
        m[k] = std::move(item);
    }
    out = std::move(m);
    return {};
}

// Reads the fields of one record, in the record's field order, from an object or an array.
// Each call reads one field; the first error is kept and later calls do nothing.
//     RecordReader r(in, "RealmDef");
//     r.required("id", out.id).optional("tagline", out.tagline) ...;
//     return r.finish();
class RecordReader {
public:
    RecordReader(const JsonIn& in, std::string_view record);

    // An absent key (or a missing trailing array value) is an error ("missing field `key`").
    template <class T>
    RecordReader& required(std::string_view key, T& out) {
        return field(key, out, true);
    }
    // An absent key leaves `out` as it is: the caller sets the default beforehand.
    template <class T>
    RecordReader& optional(std::string_view key, T& out) {
        return field(key, out, false);
    }
    // The first error met, or the refusal of an array longer than the record.
    Result<void> finish();

private:
    template <class T>
    RecordReader& field(std::string_view key, T& out, bool required) {
        const size_t index = fields_++;
        if (error_) return *this;
        const ojson* v = locate(key, index);
        if (error_) return *this;
        if (!v) {
            if (required) error_ = missing(key);
            return *this;
        }
        const JsonIn sub = in_.value->is_array() ? in_.child(index, *v) : in_.child(key, *v);
        if (auto r = read_json(sub, out); !r) error_ = std::move(r.error());
        return *this;
    }
    // The value for the field, null when absent; sets error_ for a repeated key.
    const ojson* locate(std::string_view key, size_t index);
    Error missing(std::string_view key) const;

    JsonIn in_;
    std::string record_;
    size_t fields_ = 0;
    std::optional<Error> error_;
};

// Reads a record from a whole text, starting from T's defaults.
template <class T>
Result<T> read_record_text(std::string_view text) {
    auto doc = parse_json_doc(text);
    if (!doc) return fail(std::move(doc.error()));
    T out{};
    if (auto r = read_json(JsonIn::root(*doc), out); !r) return fail(std::move(r.error()));
    return out;
}

// Reads a record from a JSON value already in memory, starting from T's defaults.
template <class T>
Result<T> read_record_value(const ojson& value) {
    T out{};
    if (auto r = read_json(JsonIn::of(value), out); !r) return fail(std::move(r.error()));
    return out;
}

} // namespace vl
