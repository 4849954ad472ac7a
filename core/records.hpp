#pragma once
// The records of the service's launcher feed (launcher.json). They are read with the strict rules
// of core/json_read.hpp and written for the page with their keys in field order.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json_read.hpp"
#include "core/json_write.hpp"

namespace vl {

// Text keyed by language code ("en", "fr"), or by channel name; ordered by key.
using TextMap = std::map<std::string, std::string>;

// One realm of the service.
struct RealmDef {
    std::string id;                       // required; the preference `realm` and cache keys use it
    std::string name;                     // required; shown, and written into Config.wtf
    TextMap tagline;                      // one-line description per language
    std::vector<std::string> patches;     // required; patch file names in the client's Data folder
    std::string image;                    // required; picture among the page's assets
    std::string accent;                   // colour accent of the realm's card
    bool hidden = false;                  // not offered to the player
    std::uint8_t minSecurity = 0;         // least account security level that sees the realm
    bool managePatches = true;            // the launcher manages this realm's patches
    std::optional<std::string> badge;     // short label on the realm's card
    std::vector<std::string> backgrounds; // background pictures
    std::string cacheStamp;               // empty = the realm has no cache stamp

    bool operator==(const RealmDef&) const = default;
};

// A file that the service keeps in the game folder.
struct ManagedFile {
    std::string path;       // required; relative to the game folder (see is_safe_managed_file)
    std::string url;        // required; where it is downloaded from
    std::string sha256;     // required; hexadecimal, any letter case
    std::uint64_t size = 0; // required; length in bytes
    std::string version;
    std::vector<std::string> realms; // ids of the realms that use the file
    bool requiresEmberlith = false;  // wanted only while the graphics package is in use

    bool operator==(const ManagedFile&) const = default;
};

// The feed's managed files. They are read once and never changed, so every copy of the feed (each
// status holds one) shares them rather than copying what may be tens of thousands of records.
class ManagedFileList {
public:
    ManagedFileList() = default;
    ManagedFileList(std::vector<ManagedFile> files)
        : files_(std::make_shared<const std::vector<ManagedFile>>(std::move(files))) {}
    ManagedFileList(std::initializer_list<ManagedFile> files) : ManagedFileList(std::vector(files)) {}

    const std::vector<ManagedFile>& items() const;
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }
    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const ManagedFile& operator[](std::size_t i) const { return items()[i]; }

    bool operator==(const ManagedFileList& other) const { return items() == other.items(); }

private:
    std::shared_ptr<const std::vector<ManagedFile>> files_;
};

// The service's banner notice.
struct Notice {
    std::string id;    // required
    std::string level; // severity, as the page styles it
    TextMap text;      // required; the notice per language
    std::optional<std::string> url;

    bool operator==(const Notice&) const = default;
};

// The service's launcher feed.
struct LauncherFeed {
    std::string realmlist;        // required; the game's logon host
    std::vector<RealmDef> realms; // required
    std::string patchesUrl;       // required; the patch manifest lies under it
    TextMap emberlith;            // required; graphics package feed URL per channel
    std::vector<ojson> news;      // short news items, handed to the page as they are
    ManagedFileList files;
    std::optional<Notice> notice;

    bool operator==(const LauncherFeed&) const = default;
};

// Strict readers (see core/json_read.hpp); nested records may also be written as arrays.
Result<void> read_json(const JsonIn& in, RealmDef& out);
Result<void> read_json(const JsonIn& in, ManagedFile& out);
Result<void> read_json(const JsonIn& in, ManagedFileList& out);
Result<void> read_json(const JsonIn& in, Notice& out);
Result<void> read_json(const JsonIn& in, LauncherFeed& out);

// A feed from the text of launcher.json; the error names the refused or missing field.
Result<LauncherFeed> read_feed(std::string_view text);

// The records as the page receives them: every field, keys in field order, none as null.
ojson to_json(const RealmDef& realm);
ojson to_json(const Notice& notice);
// A feed may list tens of thousands of files: they are written as text, one at a time.
void write_json(JsonWriter& out, const ManagedFile& file);
void write_json(JsonWriter& out, const LauncherFeed& feed);

// The compiled-in launcher feed used until the service's own has been fetched: its two realms,
// with every URL under `origin` (e.g. "https://veskaroth.example") and `logon_host` as realm list.
std::string default_feed_text(std::string_view origin, std::string_view logon_host);
// default_feed_text read as a feed.
Result<LauncherFeed> default_feed(std::string_view origin, std::string_view logon_host);

} // namespace vl
