#include "app/state/remote.hpp"

#include "core/package.hpp"

namespace vl {

Result<void> read_json(const JsonIn& in, EmberlithFeed& out) {
    RecordReader r(in, "EmberlithFeed");
    r.required("version", out.version)
        .optional("date", out.date)
        .required("url", out.url)
        .required("size", out.size)
        .required("sha256", out.sha256)
        .optional("notes", out.notes)
        .optional("source", out.source)
        .optional("credits", out.credits);
    return r.finish();
}

Result<void> read_json(const JsonIn& in, PatchFeed& out) {
    RecordReader r(in, "PatchFeed");
    r.required("version", out.version).required("size", out.size).required("sha256", out.sha256);
    return r.finish();
}

Result<EmberlithFeed> read_emberlith_feed(std::string_view text) {
    auto feed = read_record_text<EmberlithFeed>(text);
    // A release is compared with the installed version and installed under its own: a version
    // that is not dotted numbers ("2.6.0-beta") could be offered but never installed.
    if (feed && !parse_version(feed->version))
        return fail(Error::message("the release's version is not dotted numbers: " + feed->version));
    return feed;
}

Result<PatchManifest> read_patch_manifest(std::string_view text) {
    auto doc = parse_json_doc(text);
    if (!doc) return fail(std::move(doc.error()));
    const JsonIn root = JsonIn::root(*doc);
    if (!doc->value.is_object()) return fail(json_type_error(root, "a map"));
    // The parser keeps one value per name, the later one, which is the rule for the manifest.
    PatchManifest out;
    for (const auto& [name, value] : doc->value.items()) {
        PatchFeed entry;
        if (auto r = read_json(root.child(name, value), entry); !r) return fail(std::move(r.error()));
        out[name] = std::move(entry);
    }
    return out;
}

PatchDigests digests_of(const PatchManifest& manifest) {
    PatchDigests out;
    for (const auto& [name, entry] : manifest) out.emplace(name, entry.sha256);
    return out;
}

ojson to_json(const EmberlithFeed& feed) {
    ojson j = ojson::object();
    j["version"] = feed.version;
    j["date"] = feed.date;
    j["url"] = feed.url;
    j["size"] = feed.size;
    j["sha256"] = feed.sha256;
    j["notes"] = feed.notes;
    j["source"] = feed.source;
    j["credits"] = feed.credits;
    return j;
}

ojson to_json(const PatchFeed& patch) {
    ojson j = ojson::object();
    j["version"] = patch.version;
    j["size"] = patch.size;
    j["sha256"] = patch.sha256;
    return j;
}

} // namespace vl
