/*
 * Builds the demo's files on disk and describes them to the service. prepare_content makes the
 * certificates, patches, packages, managed files and accounts once, with a marker file to tell
 * that they are complete, then measures and hashes the published files on each call.
 * make_demo_game fills a game folder separately, with its own checks for what is already there.
 * Failed reads, writes and hashes are thrown as exceptions, so a caller gets either a whole result
 * or an error.
 */
#include "service/demo_content.hpp"

#include "core/file_io.hpp"
#include "core/sha256.hpp"
#include "synth/pe_builder.hpp"
#include "synth/tls_identity.hpp"
#include "synth/zip_builder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <random>
#include <stdexcept>

namespace vl::demo {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string read_or_throw(const fs::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) throw std::runtime_error("cannot read " + path.string());
    return std::move(*bytes);
}

void write_or_throw(const fs::path& path, std::string_view bytes) {
    // Makes the parent folders first, so callers can name nested paths in a folder that is still
    // empty.
    fs::create_directories(path.parent_path());
    if (!replace_file(path, bytes)) throw std::runtime_error("cannot write " + path.string());
}

// Bytes that look like an archive to nobody but have a digest of their own; the seed makes them
// the same on every machine, so the demo's digests can be compared between runs.
std::string filler(std::size_t size, std::uint32_t seed, std::string_view header) {
    std::string bytes(header);
    bytes.reserve(size);
    std::mt19937 gen(seed);
    // Whole 4-byte words are added while they fit, and the resize fills up to three bytes left
    // over with zeros. With a 4-byte header and a size of 64 << 10, 16383 words fill it exactly.
    while (bytes.size() + 4 <= size) {
        const std::uint32_t v = gen();
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    }
    bytes.resize(size, '\0');
    return bytes;
}

struct FileSpec {
    // Also the last part of the download URL, which prepare_content builds as "/patches/" plus
    // this name.
    const char* name;
    const char* stored; // under content/
    std::size_t size;
    // Differs per file, so that files of the same size still get different digests.
    std::uint32_t seed;
};

// The first realm's patch is large enough that pausing and the rate limit can be watched at the
// demo's bandwidth; the second is smaller.
constexpr FileSpec kPatches[] = {
    {"patch-Z.MPQ", "patches/patch-Z.MPQ", 48u << 20, 1},
    {"patch-W.MPQ", "patches/patch-W.MPQ", 16u << 20, 2},
};

// The graphics package's releases: the stable channel's, then the test channel's newer one.
constexpr PeVersion kPackages[] = {{2, 4, 0, 0}, {2, 5, 0, 0}};

// Uses the first three numbers only: {2, 4, 0, 0} gives "2.4.0". The package's file name is built
// from this both when it is written and when it is published, so the two must go on sharing it.
std::string version_text(const PeVersion& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

void make_content(const fs::path& dir) {
    synth::TlsIdentity id = synth::make_tls_identity(3650);
    // The PEM writers are called directly, not through write_or_throw, so their folder has to be
    // made here.
    fs::create_directories(dir / "tls");
    synth::write_cert_pem(dir / "tls/ca.pem", id.ca.get());
    synth::write_cert_pem(dir / "tls/server.pem", id.server.get());
    synth::write_key_pem(dir / "tls/server-key.pem", id.server_key.get());

    for (const auto& p : kPatches)
        write_or_throw(dir / "content" / p.stored, filler(p.size, p.seed, "MPQ\x1a"));
    for (const auto& v : kPackages)
        write_or_throw(dir / "content/emberlith" / ("Emberlith-" + version_text(v) + ".zip"),
                       synth::build_zip(synth::package_files(v)));
    write_or_throw(dir / "content/files/VeskarothUI.toc",
                   "## Interface: 30300\n## Title: Veskaroth UI\n## Notes: Realm status and news in game\n"
                   "VeskarothUI.lua\n");
    // The feed states version 1.4.2 for the managed files in a literal of its own, in feed_json;
    // change both together. A folder that already has its marker keeps the old text.
    write_or_throw(dir / "content/files/VeskarothUI.lua",
                   "-- The realm's own interface additions, kept up to date by the launcher.\n"
                   "VeskarothUI = { version = \"1.4.2\" }\n");

    // Demo accounts, editable in this file: the second asks for an authenticator code.
    const json accounts = json::array({
        {{"username", "demo"}, {"password", "demo"}, {"security", 0}, {"code", ""}},
        {{"username", "guardian"}, {"password", "demo"}, {"security", 1}, {"code", "123456"}},
    });
    // Written only along with the rest of the content, so edits to the accounts last as long as
    // the marker file does.
    write_or_throw(dir / "accounts.json", accounts.dump(2) + "\n");
    // The marker must stay the last write: if an earlier step throws, it is absent and the next
    // start makes everything again.
    write_or_throw(dir / "content/ready", "");
}

PublishedFile published(const fs::path& file, std::string name, std::string url) {
    PublishedFile out;
    out.name = std::move(name);
    out.url = std::move(url);
    out.file = file;
    // Size and digest are taken from the file on disk, not from the constants, so the feeds
    // describe the bytes that will be sent.
    out.size = fs::file_size(file);
    auto digest = sha256_file(file);
    if (!digest) throw std::runtime_error("cannot hash " + file.string());
    out.sha256 = *digest;
    return out;
}

std::string local_time(std::time_t t, const char* format) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64];
    // strftime returns the length it wrote, or 0 when the text does not fit, which gives an empty
    // string. The longest format used here makes 29 characters.
    return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

struct SeedSpot {
    // Counted back from the time the spots file is made, so the places look recent whenever the
    // demo is first run.
    int hours_ago;
    int map;
    const char* game_time;
    const char* weather;
    bool indoors;
    bool settings_saved;    // the renderer's settings file, Quennmist.ini, or "not saved"
    const char* screenshot; // under the art folder's screenshots/, or nullptr
};

// Marked places of different maps and weathers, one indoors; the oldest first, as the renderer
// appends them.
constexpr SeedSpot kSpots[] = {
    {74, 571, "21:40 (night)", "snow 0.40", false, true, "snow.png"},
    {49, 0, "06:15 (dawn)", "rain 0.65", false, true, "rain.png"},
    {26, 631, "14:02 (day)", "clear 0.00", true, true, "indoors.png"},
    {5, 1, "18:30 (dusk)", "sand 0.30", false, false, nullptr},
};

// The renderer's spots file, and the game's screenshots taken there: named and dated as the game
// writes them, a second after the place was saved.
void make_demo_spots(const fs::path& game) {
    // Read once, so that the spots keep their exact distances from each other.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::string text;
    for (std::size_t i = 0; i < std::size(kSpots); ++i) {
        const SeedSpot& spot = kSpots[i];
        const std::time_t saved = now - spot.hours_ago * 3600;
        text += "[spot " + std::to_string(i + 1) + "]\r\n";
        // Spot lookups compare this text with the screenshots' times, so it has to be local time
        // in exactly this form.
        text += "saved = " + local_time(saved, "%Y-%m-%d %H:%M:%S") + "\r\n";
        text += "map = " + std::to_string(spot.map) + "\r\n";
        text += std::string("game time = ") + spot.game_time + "\r\n";
        text += std::string("weather = ") + spot.weather + "\r\n";
        text += std::string("indoors = ") + (spot.indoors ? "1.00" : "0.00") + "\r\n";
        text += spot.settings_saved ? "settings = Quennmist.ini\r\n" : "settings = not saved\r\n";
        // A spot without a picture still has its whole block in the text by now.
        if (!spot.screenshot) continue;
        // A place saved at 14:02:10 on 14 December 2026 gets WoWScrnShot_121426_140211.png.
        const fs::path shot = game / "Screenshots" / local_time(saved + 1, "WoWScrnShot_%m%d%y_%H%M%S.png");
        write_or_throw(shot, read_or_throw(art_folder() / "screenshots" / spot.screenshot));
        // The copy would otherwise carry the present time, hours after the spot, while the lookup
        // by modification time accepts ten minutes at most.
        const timespec times[2] = {{saved + 1, 0}, {saved + 1, 0}};
        if (utimensat(AT_FDCWD, shot.c_str(), times, 0) != 0)
            throw std::runtime_error("cannot date " + shot.string());
    }
    // Written after the screenshots, because make_demo_game takes this file's presence as the sign
    // that the spots are done.
    write_or_throw(game / "Quennmist-spots.txt", text);
}

} // namespace

DemoContent prepare_content(const fs::path& dir) {
    if (!fs::exists(dir / "content/ready")) make_content(dir);
    DemoContent c;
    c.dir = dir;
    c.ca_file = dir / "tls/ca.pem";
    c.cert_file = dir / "tls/server.pem";
    c.key_file = dir / "tls/server-key.pem";
    for (const auto& p : kPatches)
        c.patches.push_back(published(dir / "content" / p.stored, p.name, std::string("/patches/") + p.name));
    c.managed_files.push_back(published(dir / "content/files/VeskarothUI.toc",
                                        "Interface/AddOns/VeskarothUI/VeskarothUI.toc",
                                        "/patches/files/VeskarothUI.toc"));
    c.managed_files.push_back(published(dir / "content/files/VeskarothUI.lua",
                                        "Interface/AddOns/VeskarothUI/VeskarothUI.lua",
                                        "/patches/files/VeskarothUI.lua"));
    // The order of kPackages carries over to c.packages, where the service reads index 0 as the
    // stable channel and index 1 as the test one.
    for (const auto& v : kPackages) {
        const std::string name = "Emberlith-" + version_text(v) + ".zip";
        c.packages.push_back(
            published(dir / "content/emberlith" / name, version_text(v), "/patches/emberlith/" + name));
    }
    // The accounts are read back from the file even right after it was made, so edits take effect
    // at the next start. A missing member or one of the wrong type throws.
    for (const auto& a : json::parse(read_or_throw(dir / "accounts.json"))) {
        c.accounts.push_back({a.at("username").get<std::string>(), a.at("password").get<std::string>(),
                              a.at("security").get<int>(), a.at("code").get<std::string>()});
    }
    return c;
}

void make_demo_game(const fs::path& game) {
    if (!fs::exists(game / "Wow.exe")) {
        synth::write_pe(game / "Wow.exe");
        // Seeds 10 to 12 keep these archives different from each other and from the patches, which
        // use 1 and 2.
        write_or_throw(game / "Data/lichking.MPQ", filler(64 << 10, 10, "MPQ\x1a"));
        write_or_throw(game / "Data/common.MPQ", filler(64 << 10, 11, "MPQ\x1a"));
        write_or_throw(game / "Data/enUS/locale-enUS.MPQ", filler(32 << 10, 12, "MPQ\x1a"));
        write_or_throw(game / "WTF/Config.wtf", "SET gxWindow \"1\"\nSET gxResolution \"1280x720\"\n");
    }
    // Checked apart from Wow.exe, so a game folder that lacks only its spots file still gets one.
    if (!fs::exists(game / "Quennmist-spots.txt")) make_demo_spots(game);
}

} // namespace vl::demo
