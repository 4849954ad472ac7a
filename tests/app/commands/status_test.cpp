/*
 * Builds a game folder, preferences and a service feed in a temporary directory, then checks what
 * game_status() works out from the three: the folder check, the realms, the pending items with
 * their order, and the patch states. A test changes one of these inputs through the fixture's
 * helpers, calls game_status() again and compares the result, so each status must reflect the disk
 * and the state at the time of the call. The chosen realm runs through nearly all of it, since it
 * decides which patches and files are wanted, set aside or brought back. The remaining tests check
 * how realms are filtered and selected, the exact JSON of a full record, and that a status never
 * mixes two versions of the service data.
 */
#include "app/commands/status.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include <gtest/gtest.h>

#include "core/client_files.hpp"
#include "core/digest_cache.hpp"
#include "core/file_io.hpp"
#include "core/package.hpp"
#include "core/paths.hpp"
#include "core/sha256.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// The settings and the feed's addresses share this origin. ManagedFiles relies on that: its entry
// with a URL on another host must yield no pending item.
constexpr std::string_view kOrigin = "https://veskaroth.test";

// Fills in just these four fields. The rest keep RealmDef's defaults, which WrittenWhole spells
// out in its JSON: not hidden, minimum security 0, patches managed, no badge.
RealmDef realm(std::string id, std::string name, std::vector<std::string> patches) {
    RealmDef r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.patches = std::move(patches);
    r.image = "realms/x.webp";
    return r;
}

// GoogleTest creates a new fixture for each test, so folder, preferences and remote data start
// afresh every time. The digest cache is reached through a free function instead, which is why
// tests compare its counter before and after.
class StatusTest : public ::testing::Test {
protected:
    // The state has to be loaded before set_remote() and set_game(), which both work on it. The
    // feed has two realms with one patch each, so choosing one realm always leaves a patch that
    // belongs to the other. No patch manifest and no package release are set; tests that need them
    // add them through change_remote().
    void SetUp() override {
        settings.service_origin = std::string(kOrigin);
        auto loaded = AppState::load(StateFolders{tmp / "data", tmp / "logs"}, settings);
        ASSERT_TRUE(loaded.has_value());
        state = *loaded;
        game = tmp / "game";
        test::make_game_folder(game);
        RemoteState remote;
        remote.feed.realmlist = "logon.veskaroth.test";
        remote.feed.patchesUrl = std::string(kOrigin) + "/patches/";
        remote.feed.realms = {realm("veskaroth", "Veskaroth", {"patch-Z.MPQ"}),
                              realm("glaswynde", "Glaswynde", {"patch-W.MPQ"})};
        state->set_remote(remote);
        set_game(game.string());
    }

    // Takes a snapshot, changes two fields and stores the whole record, so other preferences a
    // test has set survive. The realm goes back to "veskaroth" unless it is passed, so a test on
    // the other realm must name it in each call. A failed ASSERT here leaves this helper but not
    // the calling test.
    void set_game(std::optional<std::string> dir, std::string realm_id = "veskaroth") {
        Prefs prefs = prefs_snapshot(*state);
        prefs.gameDir = std::move(dir);
        prefs.realm = std::move(realm_id);
        ASSERT_TRUE(store_prefs(state->lock_prefs_writer(), prefs).has_value());
    }

    // Edits a copy and publishes it with a single set_remote(), so a reader can see the old data
    // or the new data but no half-made change. Reading and publishing are separate steps, so two
    // threads calling this at once could lose one of the changes; the lock test uses one writer
    // thread.
    void change_remote(const std::function<void(RemoteState&)>& change) {
        RemoteState remote = state->remote();
        change(remote);
        state->set_remote(remote);
    }

    // Makes the realm list and Config.wtf point at the chosen realm, so no "realmlist" item shows.
    void point_client_at(std::string_view realm_name) {
        write_file(realmlist_path(game, "enUS"), "set realmlist logon.veskaroth.test\r\n");
        write_file(config_wtf_path(game), "SET realmName \"" + std::string(realm_name) + "\"\r\n");
    }

    // Flattens each item to "kind name" and keeps the list's order, so comparing against a vector
    // also checks the order of the work. Sizes and versions are dropped here and need their own
    // expectations.
    std::vector<std::string> kinds(const LauncherStatus& status) {
        std::vector<std::string> out;
        for (const auto& item : status.pending) out.push_back(item.kind + " " + item.name);
        return out;
    }

    // Declared first, so it is destroyed last: members go in reverse order, and the state is
    // released while the temporary directory object still exists.
    TempDir tmp;
    Settings settings;
    std::shared_ptr<AppState> state;
    fs::path game;
};

// Without a game folder there is nothing to compare against, so the pending and patch lists stay
// empty and the package reads as absent. The realms are still reported, as they come from the feed
// and not from the disk.
TEST_F(StatusTest, NoGameFolder) {
    set_game(std::nullopt);
    LauncherStatus status = game_status(*state);
    EXPECT_FALSE(status.game.has_value());
    EXPECT_TRUE(status.pending.empty());
    EXPECT_TRUE(status.patches.empty());
    EXPECT_FALSE(status.emberlith.installed.has_value());
    EXPECT_FALSE(status.emberlith.enabled);
    EXPECT_FALSE(status.emberlith.held);
    EXPECT_EQ(status.feed.realms.size(), 2u);
    // The literal has to match the launcher's own version, here and in the JSON below, so a
    // version bump means changing both.
    EXPECT_EQ(status.launcherVersion, "0.1.40");

    const std::string json = status.serialize();
    EXPECT_NE(
        json.find(R"(,"game":null,"online":false,"feed":{"realmlist":"logon.veskaroth.test","realms":[)"),
        std::string::npos)
        << json;
    EXPECT_NE(
        json.find(
            R"("emberlith":{"installed":null,"available":null,"enabled":false,"held":false},)"
            R"("pending":[],"patches":[],"running":false,"launcherVersion":"0.1.40","platform":"linux"})"),
        std::string::npos)
        << json;
    EXPECT_TRUE(json.starts_with(R"({"prefs":{"gameDir":null,"realm":"veskaroth",)")) << json;
    // The output is compact. This works as a check because no value in this particular record
    // contains a space; a realm name with one would break it.
    EXPECT_EQ(json.find(' '), std::string::npos);
}

// A folder that fails its check gets no pending items and no patch states, but the renderer switch
// is still read from its ini file. With PlainGame = 0 the package counts as enabled although
// Wow.exe is gone.
TEST_F(StatusTest, FailedCheckStillReadsThePackage) {
    fs::remove(game / "Wow.exe");
    write_file(game / "Quennmist.ini", "[Quennmist]\r\nPlainGame = 0\r\n");
    LauncherStatus status = game_status(*state);
    ASSERT_TRUE(status.game.has_value());
    EXPECT_FALSE(status.game->ok);
    EXPECT_EQ(status.game->problem, std::optional<std::string>("noWow"));
    EXPECT_TRUE(status.pending.empty());
    EXPECT_TRUE(status.patches.empty());
    EXPECT_TRUE(status.emberlith.enabled);
}

// Once the file can be read, only a trimmed PlainGame value of exactly "1" turns the renderer off.
// Other values such as "true" or an empty one leave it on, and "plaingame" counts as a different
// key, so the switch is treated as not set.
TEST_F(StatusTest, RendererSwitch) {
    struct Case {
        std::optional<std::string> ini;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, false},                   // unreadable: off
        {"[Quennmist]\r\nEnable = 1\r\n", true}, // no switch: on
        {"[Quennmist]\r\nPlainGame = 1\r\n", false},
        {"[Quennmist]\r\nPlainGame =  1 \r\n", false}, // trimmed
        {"[Quennmist]\r\nPlainGame = 0\r\n", true},
        {"[Quennmist]\r\nPlainGame = true\r\n", true},
        {"[Quennmist]\r\nPlainGame =\r\n", true},
        {"[Quennmist]\r\nplaingame = 1\r\n", true}, // the key's case is exact
    };
    for (const auto& c : cases) {
        // Removed before each case, so that the case without an ini really finds none and does not
        // read the previous one. fs::remove() on a file that is not there is no error.
        fs::remove(game / "Quennmist.ini");
        if (c.ini) write_file(game / "Quennmist.ini", *c.ini);
        EXPECT_EQ(game_status(*state).emberlith.enabled, c.enabled) << c.ini.value_or("(none)");
    }
}

// A realm without a minimum level is shown unless it is hidden. A realm with one is shown to a
// signed-in account whose security reaches it, whatever its hidden flag says: for a minimum of 2,
// security 3 shows it and security 1 does not. The level counts for nothing while signedInAs is
// unset.
TEST_F(StatusTest, VisibleRealms) {
    LauncherFeed feed;
    RealmDef open = realm("open", "Open", {});
    RealmDef hidden = realm("hidden", "Hidden", {});
    hidden.hidden = true;
    RealmDef staff = realm("staff", "Staff", {});
    staff.minSecurity = 2;
    staff.hidden = true; // a security level decides alone
    feed.realms = {open, hidden, staff};

    auto ids = [](const LauncherFeed& f) {
        std::string out;
        for (const auto& r : f.realms) out += r.id + ",";
        return out;
    };
    Prefs prefs;
    EXPECT_EQ(ids(visible_realms(feed, prefs)), "open,");
    prefs.security = 3; // not signed in: not cleared
    EXPECT_EQ(ids(visible_realms(feed, prefs)), "open,");
    prefs.signedInAs = "ann";
    EXPECT_EQ(ids(visible_realms(feed, prefs)), "open,staff,");
    prefs.security = 1;
    EXPECT_EQ(ids(visible_realms(feed, prefs)), "open,");

    // If filtering would leave no realm at all, the full list comes back, so the player still has
    // something to choose. Here an empty Prefs clears neither staff realm, yet both are returned.
    LauncherFeed all_staff;
    all_staff.realms = {staff, staff};
    all_staff.realms[1].id = "staff2";
    EXPECT_EQ(ids(visible_realms(all_staff, Prefs{})), "staff,staff2,");
}

// Ids are matched with exact case, and an unknown id falls back to the first realm: "B" does not
// match "b", so "a" is returned. An empty list has no first realm to fall back to and gives an
// error.
TEST_F(StatusTest, SelectRealm) {
    std::vector<RealmDef> realms = {realm("a", "A", {}), realm("b", "B", {})};
    EXPECT_EQ(select_realm(realms, "b")->id, "b");
    EXPECT_EQ(select_realm(realms, "B")->id, "a");
    auto none = select_realm({}, "a");
    ASSERT_FALSE(none.has_value());
    // The text for the interface is the error's kind and its message, joined by a bar.
    EXPECT_EQ(error_text_for_ui(none.error()), "other|the service's feed lists no realm");
}

// With no realm to select, no work can be planned, but that must not spoil the rest of the status:
// the folder check still runs and succeeds.
TEST_F(StatusTest, EmptyRealmListOffersNoWork) {
    change_remote([](RemoteState& r) { r.feed.realms.clear(); });
    LauncherStatus status = game_status(*state);
    EXPECT_TRUE(status.pending.empty());
    EXPECT_TRUE(status.feed.realms.empty());
    EXPECT_TRUE(status.game->ok);
}

TEST_F(StatusTest, PatchesWithoutManifest) {
    point_client_at("Veskaroth");
    // No manifest: a missing patch of the chosen realm gives nothing, a present one is current.
    EXPECT_TRUE(game_status(*state).pending.empty());
    // The folder decides the state here: a patch in Data is loaded by the client and counts as
    // active, while one in patches_dir() has been set aside. With no manifest there is no digest
    // to compare, so any content passes.
    write_file(game / "Data" / "patch-Z.MPQ", "z");
    write_file(patches_dir(game) / "patch-W.MPQ", "w");
    LauncherStatus status = game_status(*state);
    EXPECT_TRUE(status.pending.empty());
    ASSERT_EQ(status.patches.size(), 2u);
    // The list puts patch-W before patch-Z although the feed names patch-Z's realm first, so the
    // expectations below can rely on this order and not on the feed's.
    EXPECT_EQ(status.patches[0].name, "patch-W.MPQ");
    EXPECT_EQ(status.patches[0].state, "aside");
    // The owners are given by display name, not by realm id.
    EXPECT_EQ(status.patches[0].realms, std::vector<std::string>{"Glaswynde"});
    EXPECT_EQ(status.patches[1].state, "active");

    // Choosing the other realm: its patch comes back, the first one goes aside.
    set_game(game.string(), "glaswynde");
    point_client_at("Glaswynde");
    // Patches coming back are listed before those going aside. Both are moves of files already on
    // the disk, so no manifest is needed.
    EXPECT_EQ(kinds(game_status(*state)),
              (std::vector<std::string>{"patchBack patch-W.MPQ", "patchAside patch-Z.MPQ"}));
}

// The pending list and the patch list both look at a present patch; it is read once, and a
// change after a status shows in the next one, even when size and modification time are kept.
TEST_F(StatusTest, EachPatchIsReadOncePerStatusAndChangesShowNextTime) {
    point_client_at("Veskaroth");
    const fs::path patch = game / "Data" / "patch-Z.MPQ";
    write_file(patch, "new");
    // The manifest's size of 3 fits "new" and also the "old" written later, so the second status
    // has to notice the change by digest.
    change_remote([](RemoteState& r) {
        r.patches = PatchManifest{{"patch-Z.MPQ", PatchFeed{"2", 3, sha256_hex("new")}}};
    });
    // The counter keeps running across statuses, so the difference is what counts. patch-W.MPQ is
    // not on the disk and needs no hashing, which leaves exactly one read.
    const auto before = digest_cache().files_hashed();
    LauncherStatus status = game_status(*state);
    EXPECT_EQ(digest_cache().files_hashed() - before, 1u);
    EXPECT_TRUE(status.pending.empty());
    ASSERT_EQ(status.patches.size(), 2u); // patch-W.MPQ, patch-Z.MPQ
    EXPECT_EQ(status.patches[1].state, "active");

    // Saved before the rewrite, so the times can be put back afterwards. "old" is as long as
    // "new", so a cache that trusted size and modification time alone would return the earlier
    // digest and report the patch as active.
    struct stat st {};
    ASSERT_EQ(::stat(patch.c_str(), &st), 0);
    write_file(patch, "old");
    // utimensat() takes the access time first and the modification time second.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, patch.c_str(), times, 0), 0);
    status = game_status(*state);
    EXPECT_EQ(kinds(status), std::vector<std::string>{"patch patch-Z.MPQ"});
    EXPECT_EQ(status.patches[1].state, "outdated");
}

// More files than a cache of a few thousand digests could hold, asked for in the same order every
// time: what a run wrote and checked is never read again, by the first status or by the next.
TEST_F(StatusTest, ManyCurrentFilesAreNeverReadAgain) {
    point_client_at("Veskaroth");
    // Walking the same long list in the same order is the worst case for a cache that drops its
    // least recently used entry: with less room than the list needs, each digest would be gone by
    // the time it is asked for again.
    constexpr int kFiles = 5000;
    std::vector<ManagedFile> files;
    for (int i = 0; i < kFiles; ++i) {
        ManagedFile f;
        // Spreads the files over 100 folders of 50, each with its own path: number 123 becomes
        // Set2/f23.txt.
        f.path = "Interface/AddOns/Set" + std::to_string(i / 50) + "/f" + std::to_string(i % 50) + ".txt";
        const std::string body = std::to_string(i);
        write_file(game / f.path, body);
        // The digest is recorded through an open descriptor once the content is final. Writing the
        // file again after this would make the remembered digest wrong for it.
        auto fd = open_regular_file(game / f.path);
        ASSERT_TRUE(fd);
        digest_cache().remember(fd->get(), sha256_hex(body)); // as a download does
        f.url = std::string(kOrigin) + "/files/" + std::to_string(i);
        f.sha256 = sha256_hex(body);
        f.size = body.size();
        files.push_back(std::move(f));
    }
    // The list is moved out inside the callback, which works because change_remote() calls it
    // exactly once. The local vector must not be used afterwards.
    change_remote([&](RemoteState& r) { r.feed.files = std::move(files); });
    const auto before = digest_cache().files_hashed();
    // The first round shows that the remembered digests are used, the second that computing a
    // status did not push them out.
    for (int round = 0; round < 2; ++round) {
        const LauncherStatus status = game_status(*state);
        EXPECT_TRUE(status.pending.empty());
        EXPECT_EQ(digest_cache().files_hashed() - before, 0u) << "status " << round + 1;
        // Each status holds the feed's list of files itself, not a copy of it.
        EXPECT_EQ(&status.feed.files.items(), &state->remote().feed.files.items());
    }
}

// The whole record, every field set, as the page receives it: keys in their order, absent values
// as null, invalid UTF-8 replaced, other text as it is.
TEST(StatusRecord, WrittenWhole) {
    LauncherStatus status;
    status.prefs.gameDir = "/games/wow";
    status.prefs.installId = "0123456789abcdef0123456789abcdef";
    status.prefs.security = 2;
    status.game = GameCheck{"/games/wow", true, "frFR", std::nullopt};
    status.online = true;
    status.feed.realmlist = "logon.veskaroth.test";
    RealmDef first = realm("veskaroth", "Veskaroth", {"patch-Z.MPQ"});
    // These two bytes are valid UTF-8 and must come out unchanged, not as an escape. The 0xFF in
    // the second realm's name can never occur in UTF-8 and becomes U+FFFD, the bytes EF BF BD in
    // the expected text.
    first.tagline = {{"en", "As it was"}, {"fr", "Fid\xC3\xA8le"}};
    first.badge = "new";
    first.backgrounds = {"bg/1.webp"};
    status.feed.realms = {first, realm("glaswynde", "Glas\xFFwynde", {})};
    status.feed.patchesUrl = "https://veskaroth.test/patches/";
    // Given with "test" first but expected with "stable" first: the channels are written in key
    // order, not in the order they were added.
    status.feed.emberlith = {{"test", "https://veskaroth.test/t.json"},
                             {"stable", "https://veskaroth.test/s.json"}};
    status.feed.news = {ojson::parse(R"({"title":"Hi","n":[1,true,null]})")};
    ManagedFile file;
    file.path = "Interface/a \"b\".txt";
    file.url = "https://veskaroth.test/files/a";
    file.sha256 = "ab12";
    file.size = 7;
    file.version = "v1";
    file.realms = {"veskaroth"};
    ManagedFile package_file = file;
    package_file.requiresEmberlith = true;
    status.feed.files = {file, package_file};
    status.feed.notice = Notice{"n1", "warn", {{"en", "down\ntonight"}}, std::nullopt};
    EmberlithFeed release{"0.9.2", "2024-01-02", "https://veskaroth.test/e.zip", 99, "cd34", "notes",
                          "src",   "credits"};
    status.emberlith = EmberlithStatus{"0.8.0", release, true, false};
    PendingItem item = new_pending_item("file", "Interface/a \"b\".txt");
    item.size = 7;
    item.to = "v1";
    status.pending = {new_pending_item("patchAside", "patch-W.MPQ"), item};
    // The size is 2^64 - 1, the largest unsigned 64-bit value. It must be written as an integer:
    // passed through a double it would round up to 18446744073709551616.
    status.patches = {PatchState{"patch-Z.MPQ", {"Veskaroth"}, "active", "3", 18446744073709551615u},
                      PatchState{"patch-W.MPQ", {}, "missing", std::nullopt, 0}};
    status.running = true;
    status.launcherVersion = "0.1.40";
    status.platform = "linux";
    // The expected text is cut around the non-ASCII bytes because a raw string would take \x as
    // plain characters. Quotes and the line break inside values appear escaped, as JSON requires.
    EXPECT_EQ(status.serialize(),
              R"({"prefs":{"gameDir":"/games/wow","realm":"veskaroth","channel":"stable","language":null,)"
              R"("afterPlay":"minimize","emberlith":true,"pendingPreset":null,"downloadLimit":0,)"
              R"("autoUpdate":true,"accountName":null,"installId":"0123456789abcdef0123456789abcdef",)"
              R"("signedInAs":null,"autoLogin":true,"security":2,"startWith":null,"sendCrashes":true,)"
              R"("cacheClearedFor":null},"game":{"path":"/games/wow","ok":true,"locale":"frFR",)"
              R"("problem":null},"online":true,"feed":{"realmlist":"logon.veskaroth.test",)"
              R"("realms":[{"id":"veskaroth","name":"Veskaroth","tagline":{"en":"As it was","fr":"Fid)"
              "\xC3\xA8"
              R"(le"},"patches":["patch-Z.MPQ"],"image":"realms/x.webp","accent":"",)"
              R"("hidden":false,"minSecurity":0,"managePatches":true,"badge":"new",)"
              R"("backgrounds":["bg/1.webp"],"cacheStamp":""},{"id":"glaswynde","name":"Glas)"
              "\xEF\xBF\xBD"
              R"(wynde","tagline":{},"patches":[],"image":"realms/x.webp","accent":"",)"
              R"("hidden":false,"minSecurity":0,"managePatches":true,"badge":null,"backgrounds":[],)"
              R"("cacheStamp":""}],"patchesUrl":"https://veskaroth.test/patches/",)"
              R"("emberlith":{"stable":"https://veskaroth.test/s.json",)"
              R"("test":"https://veskaroth.test/t.json"},"news":[{"title":"Hi","n":[1,true,null]}],)"
              R"("files":[{"path":"Interface/a \"b\".txt","url":"https://veskaroth.test/files/a",)"
              R"("sha256":"ab12","size":7,"version":"v1","realms":["veskaroth"],)"
              R"("requiresEmberlith":false},{"path":"Interface/a \"b\".txt",)"
              R"("url":"https://veskaroth.test/files/a","sha256":"ab12","size":7,"version":"v1",)"
              R"("realms":["veskaroth"],"requiresEmberlith":true}],"notice":{"id":"n1","level":"warn",)"
              R"("text":{"en":"down\ntonight"},"url":null}},"emberlith":{"installed":"0.8.0",)"
              R"("available":{"version":"0.9.2","date":"2024-01-02","url":"https://veskaroth.test/e.zip",)"
              R"("size":99,"sha256":"cd34","notes":"notes","source":"src","credits":"credits"},)"
              R"("enabled":true,"held":false},"pending":[{"kind":"patchAside","name":"patch-W.MPQ",)"
              R"("size":0,"from":null,"to":null},{"kind":"file","name":"Interface/a \"b\".txt","size":7,)"
              R"("from":null,"to":"v1"}],"patches":[{"name":"patch-Z.MPQ","realms":["Veskaroth"],)"
              R"("state":"active","version":"3","size":18446744073709551615},{"name":"patch-W.MPQ",)"
              R"("realms":[],"state":"missing","version":null,"size":0}],"running":true,)"
              R"("launcherVersion":"0.1.40","platform":"linux"})");
}

// With a manifest, a patch's state comes from comparing its digest. "old" against the digest of
// "new" makes patch-Z outdated and gives a download item. patch-W is missing too, but it belongs
// to the realm that is not chosen, so it is listed without an item.
TEST_F(StatusTest, PatchesAgainstManifest) {
    point_client_at("Veskaroth");
    write_file(game / "Data" / "patch-Z.MPQ", "old");
    change_remote([](RemoteState& r) {
        r.patches = PatchManifest{
            {"patch-Z.MPQ", PatchFeed{"2", 18446744073709551615u, sha256_hex("new")}},
            {"patch-W.MPQ", PatchFeed{"1", 5, sha256_hex("w")}},
        };
    });
    LauncherStatus status = game_status(*state);
    ASSERT_EQ(status.pending.size(), 1u);
    EXPECT_EQ(status.pending[0].kind, "patch");
    EXPECT_EQ(status.pending[0].size, 18446744073709551615u);
    EXPECT_EQ(status.pending[0].to, std::optional<std::string>("2"));
    ASSERT_EQ(status.patches.size(), 2u);
    EXPECT_EQ(status.patches[0].state, "missing");
    EXPECT_EQ(status.patches[1].state, "outdated");
    const std::string json = status.serialize();
    EXPECT_NE(json.find(R"("pending":[{"kind":"patch","name":"patch-Z.MPQ","size":18446744073709551615,)"
                        R"("from":null,"to":"2"}])"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("patches":[{"name":"patch-W.MPQ","realms":["Glaswynde"],"state":"missing",)"
                        R"("version":"1","size":5},{"name":"patch-Z.MPQ","realms":["Veskaroth"],)"
                        R"("state":"outdated","version":"2","size":18446744073709551615}])"),
              std::string::npos)
        << json;

    // A present patch of another realm goes aside; its state follows its digest.
    write_file(game / "Data" / "patch-W.MPQ", "w");
    write_file(game / "Data" / "patch-Z.MPQ", "new");
    status = game_status(*state);
    EXPECT_EQ(kinds(status), std::vector<std::string>{"patchAside patch-W.MPQ"});
    // Being in the way and being current are separate matters: patch-W is to be set aside for this
    // realm, yet its content matches the manifest, so it still reads as active.
    EXPECT_EQ(status.patches[0].state, "active");

    // A realm that does not manage its patches gets no patch items, but the states stay.
    change_remote([](RemoteState& r) { r.feed.realms[0].managePatches = false; });
    status = game_status(*state);
    EXPECT_TRUE(status.pending.empty());
    EXPECT_EQ(status.patches.size(), 1u); // patch-Z.MPQ is no longer managed by anyone
}

// Each entry stands for one outcome, and the items come in the order of the feed. A current file
// gives nothing, a missing or differing one is downloaded, one found in the aside folder is
// brought back, and a present one meant for another realm goes aside.
TEST_F(StatusTest, ManagedFiles) {
    point_client_at("Veskaroth");
    // An entry without realms applies to every realm. Digest and size are both taken from the
    // body, so writing the same body to the disk makes the entry current.
    auto file = [](std::string path, std::string body, std::vector<std::string> realms = {}) {
        ManagedFile f;
        f.path = std::move(path);
        f.url = std::string(kOrigin) + "/files/x";
        f.sha256 = sha256_hex(body);
        f.size = body.size();
        f.version = "v1";
        f.realms = std::move(realms);
        return f;
    };
    // This path climbs out of the game folder, so the entry yields no item.
    ManagedFile unsafe = file("../escape.txt", "e");
    ManagedFile foreign_url = file("foreign.txt", "f");
    foreign_url.url = "https://elsewhere.test/x";
    // The package is not installed here, and the file is on the disk with matching content. It
    // must appear in the pending list neither as a download nor as something to set aside.
    ManagedFile needs_package = file("Interface/pkg.txt", "p");
    needs_package.requiresEmberlith = true;
    change_remote([&](RemoteState& r) {
        r.feed.files = {file("Interface/ok.txt", "ok"),
                        file("Interface/missing.txt", "abc"),
                        file("Interface/back.txt", "back"),
                        file("Interface/other.txt", "o", {"glaswynde"}),
                        file("Interface/mine.txt", "m", {"veskaroth"}),
                        unsafe,
                        foreign_url,
                        needs_package};
    });
    write_file(game / "Interface/ok.txt", "ok");
    write_file(aside_files_dir(game) / "Interface/back.txt", "back");
    write_file(game / "Interface/other.txt", "o");
    write_file(game / "Interface/mine.txt", "stale");
    write_file(game / "Interface/pkg.txt", "p");
    LauncherStatus status = game_status(*state);
    EXPECT_EQ(kinds(status),
              (std::vector<std::string>{"file Interface/missing.txt", "fileBack Interface/back.txt",
                                        "fileAside Interface/other.txt", "file Interface/mine.txt"}));
    EXPECT_EQ(status.pending[0].size, 3u);
    EXPECT_EQ(status.pending[0].to, std::optional<std::string>("v1"));
    // Bringing a file back is a move within the game folder, so nothing counts toward the download
    // size and no target version is given.
    EXPECT_EQ(status.pending[1].size, 0u);
    EXPECT_FALSE(status.pending[1].to.has_value());
}

// Two entries for one path, one per realm: the chosen realm's entry is the one planned, and the
// other realm's is never set aside over it. An entry whose digest is not 64 hex digits is left out
// and named for the log, without blocking the rest.
TEST_F(StatusTest, PerRealmVariantsAndBadDigests) {
    point_client_at("Veskaroth");
    // The URL ends in the body's text, so the plan shows which of several entries for the same
    // path was picked. A non-empty sha replaces the computed digest, which is how the malformed
    // entry is made.
    auto file = [](std::string body, std::vector<std::string> realms, std::string sha = "") {
        ManagedFile f;
        f.path = "Interface/realm.txt";
        f.url = std::string(kOrigin) + "/files/" + body;
        f.sha256 = sha.empty() ? sha256_hex(body) : sha;
        f.size = body.size();
        f.realms = std::move(realms);
        return f;
    };
    ManagedFile bad = file("bad", {}, "../../x");
    bad.path = "bad.txt";
    change_remote([&](RemoteState& r) {
        r.feed.files = {file("glas", {"glaswynde"}), file("ves", {"veskaroth"}), file("all", {}), bad};
    });
    // Lists the planned files as "path url". Without a plan it records a failure and returns an
    // empty list, so the missing optional is never dereferenced.
    const auto plan_of = [&](const LauncherStatus& status) {
        std::vector<std::string> out;
        EXPECT_TRUE(status.plan.has_value());
        if (!status.plan) return out;
        for (const auto& [path, entry] : status.plan->files) out.push_back(path + " " + entry.url);
        return out;
    };

    // Nothing there: the chosen realm's entry, once; the entry for every realm comes later.
    LauncherStatus status = game_status(*state);
    EXPECT_EQ(kinds(status), std::vector<std::string>{"file Interface/realm.txt"});
    EXPECT_EQ(plan_of(status),
              std::vector<std::string>{"Interface/realm.txt " + std::string(kOrigin) + "/files/ves"});
    EXPECT_EQ(status.plan->bad_digests, std::vector<std::string>{"bad.txt"});
    EXPECT_EQ(status.plan->realm.id, "veskaroth");

    // The other realm's variant in place: replaced, not set aside.
    write_file(game / "Interface/realm.txt", "glas");
    EXPECT_EQ(kinds(game_status(*state)), std::vector<std::string>{"file Interface/realm.txt"});
    // The chosen variant in place: nothing to do.
    write_file(game / "Interface/realm.txt", "ves");
    status = game_status(*state);
    // The message is evaluated only when the expectation fails, that is when there is a pending
    // item, so front() is not called on an empty vector.
    EXPECT_TRUE(status.pending.empty()) << kinds(status).front();
    EXPECT_TRUE(plan_of(status).empty());

    // The other realm chosen: its variant is planned.
    set_game(game.string(), "glaswynde");
    point_client_at("Glaswynde");
    EXPECT_EQ(plan_of(game_status(*state)),
              std::vector<std::string>{"Interface/realm.txt " + std::string(kOrigin) + "/files/glas"});

    // Two realms' entries that neither realm wants: set aside once.
    set_game(game.string(), "veskaroth");
    point_client_at("Veskaroth");
    // The file on the disk still says "ves" and matches neither digest. It is set aside all the
    // same, because both entries for its path belong to the other realm, and two entries for one
    // path still make one move.
    change_remote([&](RemoteState& r) {
        r.feed.files = {file("a", {"glaswynde"}), file("b", {"glaswynde"})};
    });
    EXPECT_EQ(kinds(game_status(*state)),
              std::vector<std::string>{"fileAside Interface/realm.txt"});
}

// The graphics package pends when the player wants it and a release is known: a first
// installation with its setup, an update to a newer release, or a repair, unless the installed
// version is held. An installation whose setup has not completed (no marker) pends its setup, with
// or without a release. It stands after the patches and before the managed files.
TEST_F(StatusTest, GraphicsPackageItems) {
    point_client_at("Veskaroth");
    // Each case describes a whole installation and the items it should produce. The last member
    // defaults to true, so only cases with unfinished setup need to give it.
    const struct {
        const char* label;
        bool wanted;
        // Versions are compared by their numbers: 2.0.9 is older than 2.1, while 2.1.0 equals it.
        // A release called "latest" cannot be compared and offers nothing.
        std::optional<std::string> release;
        std::optional<std::string> installed; // written to Veskaroth/emberlith.txt beside both DLLs
        // A hold counts only if it names the installed version. Holding 2.0 with 2.0 installed
        // stops both update and repair, but holding 1.9, or holding 2.0 with nothing installed,
        // stops neither. It does not stop an unfinished setup.
        std::optional<std::string> held;
        bool repair;
        std::vector<std::string> expected;
        bool setup_done = true; // the installation's setup marker is there
    } cases[] = {
        {"first installation", true, "2.1", {}, {}, false, {"emberlith Emberlith", "setup Emberlith"}},
        {"not wanted", false, "2.1", {}, {}, false, {}},
        {"no release", true, {}, {}, {}, false, {}},
        {"unreadable release version", true, "latest", {}, {}, false, {}},
        {"older installed", true, "2.1", "2.0.9", {}, false, {"emberlith Emberlith"}},
        {"same installed", true, "2.1", "2.1.0", {}, false, {}},
        {"newer installed", true, "2.1", "2.2", {}, false, {}},
        {"repair", true, "2.1", "2.1", {}, true, {"emberlith Emberlith"}},
        {"held installed", true, "2.1", "2.0", "2.0", false, {}},
        {"held and repair", true, "2.1", "2.0", "2.0", true, {}},
        {"held another version", true, "2.1", "2.0", "1.9", false, {"emberlith Emberlith"}},
        {"held, none installed", true, "2.1", {}, "2.0", false, {"emberlith Emberlith", "setup Emberlith"}},
        {"setup unfinished", true, "2.1", "2.1", {}, false, {"setup Emberlith"}, false},
        {"setup unfinished, no release", true, {}, "2.1", {}, false, {"setup Emberlith"}, false},
        {"setup unfinished, held", true, "2.1", "2.0", "2.0", false, {"setup Emberlith"}, false},
        {"setup unfinished, update", true, "2.1", "2.0", {}, false, {"emberlith Emberlith", "setup Emberlith"},
         false},
        {"setup unfinished, repair", true, "2.1", "2.1", {}, true, {"emberlith Emberlith", "setup Emberlith"},
         false},
        {"setup unfinished, not wanted", false, "2.1", "2.1", {}, false, {}, false},
    };
    for (const auto& c : cases) {
        // All cases share one folder, so the previous installation, its version file and its hold
        // are cleared first. Otherwise a case without an installation would find the one before
        // it.
        fs::remove_all(game / "Veskaroth");
        fs::remove_all(game / "Emberlith");
        fs::remove(game / "Quennmist.dll");
        fs::remove(game / "version.dll");
        if (c.installed) {
            write_file(game / "Quennmist.dll", "no version resource");
            write_file(game / "version.dll", "proxy");
            write_file(game / "Veskaroth/emberlith.txt", *c.installed);
            if (c.setup_done) write_file(setup_marker(game), "");
        }
        if (c.held) write_file(game / "Veskaroth/hold.txt", *c.held);
        // Starts from the stored preferences, so the game folder and the realm stay as they were
        // while the wish for the package changes.
        Prefs prefs = prefs_snapshot(*state);
        prefs.emberlith = c.wanted;
        ASSERT_TRUE(store_prefs(state->lock_prefs_writer(), prefs).has_value());
        state->repair_requested = c.repair;
        change_remote([&](RemoteState& r) {
            // Cleared first, so that a case without a release does not inherit the one from the
            // case before.
            r.emberlith.reset();
            if (c.release)
                r.emberlith = EmberlithFeed{
                    *c.release, "", std::string(kOrigin) + "/e.zip", 77, std::string(64, 'a'), "", "", ""};
        });
        LauncherStatus status = game_status(*state);
        EXPECT_EQ(kinds(status), c.expected) << c.label;
        if (!c.expected.empty() && status.pending[0].kind == "emberlith") {
            EXPECT_EQ(status.pending[0].size, 77u) << c.label;
            EXPECT_EQ(status.pending[0].to, c.release) << c.label;
            // ASSERT ends the test here, so the next line can dereference the plan's package
            // without a further check.
            ASSERT_TRUE(status.plan && status.plan->emberlith) << c.label;
            EXPECT_EQ(status.plan->emberlith->version, *c.release) << c.label;
        }
    }

    // The order: patches, the package, managed files, the realm list.
    Prefs wanted = prefs_snapshot(*state);
    wanted.emberlith = true;
    ASSERT_TRUE(store_prefs(state->lock_prefs_writer(), wanted).has_value());
    state->repair_requested = false;
    // Removing the version file and the main DLL makes this a first installation again, so the
    // package and its setup both pend. The release itself is still the 2.1 left by the last case
    // in the table, so a new last case without a release would change the expected list.
    fs::remove_all(game / "Veskaroth");
    fs::remove(game / "Quennmist.dll");
    write_file(game / "Data/patch-W.MPQ", "w");
    // Without Config.wtf the realm name cannot match, which brings up the realm list item that is
    // expected at the end.
    fs::remove(config_wtf_path(game));
    ManagedFile file;
    file.path = "Interface/x.txt";
    file.url = std::string(kOrigin) + "/x";
    file.sha256 = sha256_hex("x");
    change_remote([&](RemoteState& r) { r.feed.files = {file}; });
    EXPECT_EQ(kinds(game_status(*state)),
              (std::vector<std::string>{"patchAside patch-W.MPQ", "emberlith Emberlith", "setup Emberlith",
                                        "file Interface/x.txt", "realmlist Veskaroth"}));
}

// Both files have to agree with the chosen realm, and a mismatch in either gives one item. The
// realm list address tolerates other letter case, spaces, quotes and the doubled "set realmlist"
// prefix, while the name in Config.wtf must match letter for letter. An invalid byte makes the
// realm list unreadable as text, so it pends even with a correct line.
TEST_F(StatusTest, RealmListMatchIsLooseButTheRealmNameIsExact) {
    struct Case {
        std::string realmlist;
        std::string config;
        bool pending;
    };
    const Case cases[] = {
        {"set realmlist logon.veskaroth.test\r\n", "SET realmName \"Veskaroth\"\r\n", false},
        {"  SET REALMLIST \"Logon.Veskaroth.TEST\"  \n", "SET realmName \"Veskaroth\"\n", false},
        {"# other\r\nset realmlistset realmlist logon.veskaroth.test\r\n", "SET realmName \"Veskaroth\"\r\n",
         false},
        {"set realmlist logon.elsewhere.test\r\n", "SET realmName \"Veskaroth\"\r\n", true},
        {"set realmlist logon.veskaroth.test\r\n", "SET realmName \"veskaroth\"\r\n", true},
        {"set realmlist logon.veskaroth.test\r\n", "", true},
        {"", "SET realmName \"Veskaroth\"\r\n", true},
        {"set realmlist logon.veskaroth.test\r\n\xff\r\n", "SET realmName \"Veskaroth\"\r\n",
         true}, // not text
    };
    for (const auto& c : cases) {
        write_file(realmlist_path(game, "enUS"), c.realmlist);
        write_file(config_wtf_path(game), c.config);
        auto status = game_status(*state);
        EXPECT_EQ(kinds(status),
                  c.pending ? std::vector<std::string>{"realmlist Veskaroth"} : std::vector<std::string>{})
            << c.realmlist << " / " << c.config;
    }
}

TEST_F(StatusTest, HoldsTheServiceDataLockWhileComputing) {
    // A status computation and a writer of the service data never interleave: the writer's whole
    // change is seen or none of it.
    std::atomic<bool> stop{false};
    // The writer always changes the two fields together: online goes with "a.test", offline with
    // "b.test". A status that mixed two versions of the data would break that pairing.
    std::thread writer([&] {
        bool flip = false;
        while (!stop.load()) {
            flip = !flip;
            change_remote([&](RemoteState& r) {
                r.online = flip;
                r.feed.realmlist = flip ? "a.test" : "b.test";
            });
        }
    });
    for (int i = 0; i < 200; ++i) {
        auto status = game_status(*state);
        // This also holds before the writer's first change, when the state is offline and the
        // address is neither of the two. EXPECT is used because leaving the test early would skip
        // the join below.
        EXPECT_EQ(status.online, status.feed.realmlist == "a.test");
    }
    // The thread uses stop and the fixture by reference, so it must end before they go away.
    // Destroying a std::thread that has not been joined would also terminate the program.
    stop = true;
    writer.join();
}

} // namespace
} // namespace vl
