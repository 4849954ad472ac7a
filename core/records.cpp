/*
 * Reads the launcher feed from JSON into records and writes the records back as JSON for the page.
 * Each record type has its own read_json overload. Output takes two routes: realms and the notice
 * are built as small ojson trees by to_json, while the feed around them and its files go straight
 * through a JsonWriter. The compiled-in feed is produced as text and read back through read_feed,
 * so it meets the same rules as a fetched one.
 */
#include "core/records.hpp"

namespace vl {
namespace {

// Keys come out in the map's sorted order, and an empty map gives {} rather than null.
ojson map_json(const TextMap& m) {
    ojson out = ojson::object();
    for (const auto& [k, v] : m) out[k] = v;
    return out;
}

} // namespace

Result<void> read_json(const JsonIn& in, RealmDef& out) {
    RecordReader r(in, "RealmDef");
    r.required("id", out.id)
        .required("name", out.name)
        .optional("tagline", out.tagline)
        .required("patches", out.patches)
        .required("image", out.image)
        .optional("accent", out.accent)
        .optional("hidden", out.hidden)
        .optional("minSecurity", out.minSecurity)
        .optional("managePatches", out.managePatches)
        .optional("badge", out.badge)
        .optional("backgrounds", out.backgrounds)
        .optional("cacheStamp", out.cacheStamp);
    return r.finish();
}

Result<void> read_json(const JsonIn& in, ManagedFile& out) {
    // A member's initial value does not make its key optional: `size` starts at 0 yet has to be
    // given.
    RecordReader r(in, "ManagedFile");
    r.required("path", out.path)
        .required("url", out.url)
        .required("sha256", out.sha256)
        .required("size", out.size)
        .optional("version", out.version)
        .optional("realms", out.realms)
        .optional("requiresEmberlith", out.requiresEmberlith);
    return r.finish();
}

// A default-built list holds no vector, so one shared empty vector stands in for it. The
// iterators, size() and operator== go through here, so such a list equals one built from zero
// files. The reference to a real vector lasts only while some copy of the list still holds it.
const std::vector<ManagedFile>& ManagedFileList::items() const {
    static const std::vector<ManagedFile> kNone;
    return files_ ? *files_ : kNone;
}

Result<void> read_json(const JsonIn& in, ManagedFileList& out) {
    // Read into a local first, so a failure leaves `out` as it was. On success `out` gets a new
    // shared vector, and copies made earlier keep the old one.
    std::vector<ManagedFile> files;
    if (auto r = read_json(in, files); !r) return r;
    out = std::move(files);
    return {};
}

Result<void> read_json(const JsonIn& in, Notice& out) {
    RecordReader r(in, "Notice");
    r.required("id", out.id).optional("level", out.level).required("text", out.text).optional("url", out.url);
    return r.finish();
}

Result<void> read_json(const JsonIn& in, LauncherFeed& out) {
    // The four required keys are exactly the ones default_feed_text writes.
    RecordReader r(in, "LauncherFeed");
    r.required("realmlist", out.realmlist)
        .required("realms", out.realms)
        .required("patchesUrl", out.patchesUrl)
        .required("emberlith", out.emberlith)
        .optional("news", out.news)
        .optional("files", out.files)
        .optional("notice", out.notice);
    return r.finish();
}

Result<LauncherFeed> read_feed(std::string_view text) { return read_record_text<LauncherFeed>(text); }

ojson to_json(const RealmDef& realm) {
    ojson j = ojson::object();
    j["id"] = realm.id;
    j["name"] = realm.name;
    j["tagline"] = map_json(realm.tagline);
    j["patches"] = realm.patches;
    j["image"] = realm.image;
    j["accent"] = realm.accent;
    j["hidden"] = realm.hidden;
    j["minSecurity"] = realm.minSecurity;
    j["managePatches"] = realm.managePatches;
    j["badge"] = optional_json(realm.badge);
    j["backgrounds"] = realm.backgrounds;
    j["cacheStamp"] = realm.cacheStamp;
    return j;
}

// The keys are written by hand in member order. A member added to ManagedFile needs a line here
// and a larger kFileFraming in the feed's writer.
void write_json(JsonWriter& out, const ManagedFile& file) {
    out.begin_object();
    out.key("path").text(file.path);
    out.key("url").text(file.url);
    out.key("sha256").text(file.sha256);
    out.key("size").value(file.size);
    out.key("version").text(file.version);
    out.key("realms").begin_array();
    for (const auto& realm : file.realms) out.text(realm);
    out.end_array();
    out.key("requiresEmberlith").value(file.requiresEmberlith);
    out.end_object();
}

ojson to_json(const Notice& notice) {
    ojson j = ojson::object();
    j["id"] = notice.id;
    j["level"] = notice.level;
    j["text"] = map_json(notice.text);
    j["url"] = optional_json(notice.url);
    return j;
}

void write_json(JsonWriter& out, const LauncherFeed& feed) {
    out.begin_object();
    out.key("realmlist").text(feed.realmlist);
    out.key("realms").begin_array();
    for (const auto& r : feed.realms) out.value(to_json(r));
    out.end_array();
    out.key("patchesUrl").text(feed.patchesUrl);
    out.key("emberlith").value(map_json(feed.emberlith));
    out.key("news").value(feed.news);
    // A file takes its texts and, at most, this much more: keys, quotes, a 20-digit size.
    constexpr std::size_t kFileFraming = 112;
    // Without spaces, the keys, punctuation, 20 digits and `false` come to 111 bytes, and the
    // comma between two files makes 112. The sum only sizes the reservation; it does not limit
    // what is written.
    std::size_t files_size = 0;
    for (const auto& f : feed.files) {
        files_size += kFileFraming + f.path.size() + f.url.size() + f.sha256.size() + f.version.size();
        // Two quotes and a comma for each id: "glaswynde" counts 9 + 3 = 12.
        for (const auto& realm : f.realms) files_size += realm.size() + 3;
    }
    out.reserve(files_size);
    out.key("files").begin_array();
    for (const auto& f : feed.files) write_json(out, f);
    out.end_array();
    // Both branches must have one type, hence the explicit ojson(nullptr). A feed without a notice
    // still gets the key.
    out.key("notice").value(feed.notice ? to_json(*feed.notice) : ojson(nullptr));
    out.end_object();
}

std::string default_feed_text(std::string_view origin, std::string_view logon_host) {
    const std::string o(origin);
    ojson realms = ojson::array();
    // A braced list becomes an object when each element is a pair starting with a string, as the
    // realm and its tagline do; the single name under `patches` becomes an array. Keys left out,
    // such as `hidden` and `minSecurity`, fall back to the members' initial values.
    realms.push_back({{"id", "veskaroth"},
                      {"name", "Veskaroth"},
                      {"tagline",
                       {{"en", "Wrath of the Lich King, as it was, polished"},
                        {"fr", "Wrath of the Lich King, fid\u00e8le et peaufin\u00e9"}}},
                      {"patches", {"patch-Z.MPQ"}},
                      {"image", "realms/veskaroth.webp"},
                      {"accent", "gold"}});
    realms.push_back({{"id", "glaswynde"},
                      {"name", "Glaswynde"},
                      {"tagline",
                       {{"en", "WotLK+: new spells, items and a progressive world"},
                        {"fr", "WotLK+ : nouveaux sorts, objets et monde progressif"}}},
                      {"patches", {"patch-W.MPQ"}},
                      {"image", "realms/glaswynde.webp"},
                      {"accent", "ice"}});
    ojson feed = ojson::object();
    feed["realmlist"] = std::string(logon_host);
    // `origin` is joined as it stands, so it must include its scheme and have no trailing slash,
    // or the URLs would contain a double one.
    feed["patchesUrl"] = o + "/patches/";
    feed["emberlith"] = {{"stable", o + "/patches/emberlith/latest.json"},
                         {"test", o + "/patches/emberlith/test.json"}};
    feed["realms"] = std::move(realms);
    // Indent -1 prints everything on one line.
    return feed.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

// If the built-in text and the readers stop agreeing, for instance after a new required key, the
// caller gets read_feed's error here.
Result<LauncherFeed> default_feed(std::string_view origin, std::string_view logon_host) {
    return read_feed(default_feed_text(origin, logon_host));
}

} // namespace vl
