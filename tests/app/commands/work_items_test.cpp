/*
 * Runs single work items against a temporary game folder and a local HTTPS server, then checks
 * three things: the files left on disk, the error text, and the flags the run raised. A test first
 * publishes content, which puts bytes on the server and a matching entry with size and digest into
 * the plan or its manifest. It then passes a kind and a name to run_work_item through the fixture.
 * Failure tests break one link of that chain, such as the digest, the host, the name or the target
 * path, and also check that old files stay whole. The fixture's flags go into each run of a test,
 * so a value set by an earlier run can still be seen later.
 */
#include "app/commands/work_items.hpp"

#include "app/net/download.hpp"
#include "app/runtime/recording_sink.hpp"
#include "core/digest_cache.hpp"
#include "core/package.hpp"
#include "core/paths.hpp"
#include "core/sha256.hpp"
#include "tests/support/full_disk.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/package_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace vl {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Fills the game's drive once a download is whole: from the progress event that reports its last
// byte with every byte in the part file, no file may grow past `room` bytes. The download itself
// has room; putting it in place has not.
class DriveFillsAfterDownload : public EventSink {
public:
    DriveFillsAfterDownload(fs::path part, std::uint64_t room) : part_(std::move(part)), room_(room) {}
    void emit(std::string_view, std::string payload) override {
        const auto p = nlohmann::json::parse(payload);
        std::error_code ec;
        // While the part file is missing, file_size reports through ec and returns the largest
        // value of its type, which matches no byte count, so the limit is not set too early. The
        // !full_ test keeps a repeated final event from setting the limit again, also after the
        // first one has taken hold.
        if (!full_ && p["done"] == p["total"] && fs::file_size(part_, ec) == p["done"].get<std::uint64_t>())
            full_.emplace(room_);
    }
    // Gives the room back.
    void free() { full_.reset(); }

private:
    const fs::path part_;
    const std::uint64_t room_;
    // The limit is in force exactly while this holds a value, so free() or the end of the object
    // lifts it.
    std::optional<test::FileSizeLimit> full_;
};

// directory_iterator gives entries in no fixed order, so the names are sorted to make them
// comparable with a literal list.
std::vector<std::string> names_in_folder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class WorkItems : public ::testing::Test {
protected:
    void SetUp() override {
        // Creates both Data, where patches go, and the language folder, which the realmlist item
        // needs to find and does not create.
        fs::create_directories(game / "Data/enUS");
        feed.realmlist = "logon.example";
        feed.patchesUrl = server.url("/patches/");
        plan.realm.id = "veskaroth";
        plan.realm.name = "Veskaroth";
        // The feed lists the same realm the plan has chosen.
        feed.realms = {plan.realm};
    }

    // Built anew for each run, so what a test changes in the feed, the plan or the settings
    // between two runs reaches the next one. The index and count have no effect on the files; they
    // come back in the progress events.
    WorkInputs inputs(std::size_t index = 0, std::size_t count = 1) {
        return WorkInputs{runtime, sink,     pause, game,  "enUS", feed, plan,
                          0,       settings, index, count, repair, {}};
    }

    // The page's error text of one item, or "ok".
    std::string run(const std::string& kind, const std::string& name) {
        // The result is taken from one fresh pending item, and the fixture's own flags are passed
        // in, so a test that needs them clear again must reset them itself.
        const auto r = run_work_item(new_pending_item(kind, name), inputs(), flags);
        return r ? "ok" : error_text_for_ui(r.error());
    }

    // Size and digest are computed from the served bytes, so such a patch passes verification.
    // Tests that need a mismatch write the manifest entry by hand instead.
    void publish_patch(const std::string& name, const std::string& bytes) {
        server.serve_file("/patches/" + name, bytes);
        manifest[name] = PatchFeed{"1.0", bytes.size(), sha256_hex(bytes)};
    }

    // A digest passed in is used as it stands, in the entry and in the URL, even if it does not
    // match the bytes; that lets tests plan malformed or upper-case digests. Publishing a path
    // again replaces its entry. The returned value is a copy, so later changes have to be made in
    // plan.files.
    ManagedFile publish_file(const std::string& path, const std::string& bytes, const std::string& sha = "") {
        ManagedFile mf;
        mf.path = path;
        mf.sha256 = sha.empty() ? sha256_hex(bytes) : sha;
        mf.url = server.url("/files/" + mf.sha256);
        mf.size = bytes.size();
        server.serve_file("/files/" + mf.sha256, bytes);
        plan.files.insert_or_assign(path, mf);
        return mf;
    }

    // The next status need not read a file that a run has just installed.
    static void expect_known(const fs::path& file, const std::string& bytes) {
        // The counter is read before and after asking the cache for the digest. If the run has
        // stored the digest of what it installed, the answer comes without hashing the file and
        // the counter stands still.
        const auto before = digest_cache().files_hashed();
        EXPECT_EQ(digest_cache().sha256(file), sha256_hex(bytes));
        EXPECT_EQ(digest_cache().files_hashed(), before) << file << " is read again";
    }

    // Serves a release of the graphics package made of these entries and plans it.
    void publish_package(const std::string& version, const std::vector<synth::ZipEntry>& entries) {
        // Size and digest come from the finished archive, so the download itself succeeds and a
        // test reaches the checks on the entries inside.
        const std::string zip = synth::build_zip(entries);
        server.serve_file("/emberlith/" + version + ".zip", zip);
        plan.emberlith = EmberlithFeed{
            version, "", server.url("/emberlith/" + version + ".zip"), zip.size(), sha256_hex(zip), "",
            "",      ""};
    }

    test::HttpsServer server;
    // The order of the members matters from here on, because several are initialised from earlier
    // ones: settings from server, game from dir, and manifest from plan.
    Settings settings = server.settings();
    Runtime runtime{2};
    RecordingSink sink;
    std::atomic<bool> pause{false};
    std::atomic<bool> repair{false};
    test::TempDir dir;
    fs::path game = dir / "Game";
    LauncherFeed feed;
    WorkPlan plan;
    // A reference into the plan, so entries written here are what the run sees.
    PatchManifest& manifest = plan.manifest;
    WorkFlags flags;
};

// The first run finds no set-aside folder and has to create it; the second finds the copy "new"
// there and has to replace it with "newer".
TEST_F(WorkItems, PatchAsideReplacesAnOldCopyAndCreatesItsFolder) {
    write_file(game / "Data/patch-W.MPQ", "new");
    ASSERT_EQ(run("patchAside", "patch-W.MPQ"), "ok");
    EXPECT_FALSE(fs::exists(game / "Data/patch-W.MPQ"));
    EXPECT_EQ(read_file(patches_dir(game) / "patch-W.MPQ"), "new");
    EXPECT_TRUE(flags.patches_changed);

    write_file(game / "Data/patch-W.MPQ", "newer");
    ASSERT_EQ(run("patchAside", "patch-W.MPQ"), "ok");
    EXPECT_EQ(read_file(patches_dir(game) / "patch-W.MPQ"), "newer");
}

// Both places hold a copy at the start. The one set aside wins over the stale one in Data, and it
// is moved rather than copied, so nothing stays behind.
TEST_F(WorkItems, PatchBackReplacesAndCreatesNothing) {
    write_file(patches_dir(game) / "patch-Z.MPQ", "aside");
    write_file(game / "Data/patch-Z.MPQ", "stale");
    ASSERT_EQ(run("patchBack", "patch-Z.MPQ"), "ok");
    EXPECT_EQ(read_file(game / "Data/patch-Z.MPQ"), "aside");
    EXPECT_FALSE(fs::exists(patches_dir(game) / "patch-Z.MPQ"));
    EXPECT_TRUE(flags.patches_changed);
}

TEST_F(WorkItems, FileMovesCreateTheirFolders) {
    write_file(game / "Interface/AddOns/X/x.toc", "toc");
    ASSERT_EQ(run("fileAside", "Interface/AddOns/X/x.toc"), "ok");
    EXPECT_EQ(read_file(aside_files_dir(game) / "Interface/AddOns/X/x.toc"), "toc");
    // Removes the whole tree, not just the moved file, so that the way back has to rebuild
    // Interface/AddOns/X.
    fs::remove_all(game / "Interface");
    // The sub-folder no longer exists in the game folder: bringing the file back makes it.
    ASSERT_EQ(run("fileBack", "Interface/AddOns/X/x.toc"), "ok");
    EXPECT_EQ(read_file(game / "Interface/AddOns/X/x.toc"), "toc");
    // Moving managed files touches neither flag; patches_changed is raised by patch items only.
    EXPECT_FALSE(flags.patches_changed || flags.realmlist_written);
}

TEST_F(WorkItems, FailureTableOfTheMoves) {
    // Patches report the operating system's error; managed files "cannotWrite" with their name.
    EXPECT_EQ(run("patchBack", "patch-A.MPQ").rfind("other|", 0), 0u);
    EXPECT_FALSE(fs::exists(launcher_dir(game))) << "patchBack creates nothing";
    EXPECT_EQ(run("patchAside", "patch-A.MPQ").rfind("other|", 0), 0u);
    // The folder is made before the move is tried, so it stays even though there was no patch to
    // move.
    EXPECT_TRUE(fs::is_directory(patches_dir(game))) << "patchAside creates the set-aside folder";
    fs::remove_all(launcher_dir(game));
    EXPECT_EQ(run("fileAside", "sub/a.txt"), "cannotWrite|sub/a.txt");
    EXPECT_EQ(run("fileBack", "sub/b.txt"), "cannotWrite|sub/b.txt");
    EXPECT_FALSE(flags.patches_changed);

    // A file where a folder is needed: the folder cannot be made.
    fs::remove_all(launcher_dir(game));
    // With a plain file at the launcher folder's place, neither set-aside folder can be created.
    // Both sources exist this time, so the missing folder is the only possible cause of the
    // failure.
    write_file(launcher_dir(game), "not a folder");
    write_file(game / "Data/patch-A.MPQ", "p");
    write_file(game / "sub/a.txt", "a");
    EXPECT_EQ(run("patchAside", "patch-A.MPQ").rfind("other|", 0), 0u);
    EXPECT_EQ(run("fileAside", "sub/a.txt").rfind("other|", 0), 0u);
    // The file has to go first, because the next case needs a real set-aside folder with a file in
    // it. There the obstacle stands on the game's side: "blocked" is a file where a folder is
    // wanted.
    fs::remove(launcher_dir(game));
    write_file(game / "blocked", "x");
    write_file(aside_files_dir(game) / "blocked/c.txt", "c");
    EXPECT_EQ(run("fileBack", "blocked/c.txt").rfind("other|", 0), 0u);
    // A move that fails leaves its source in place, so the player loses neither file.
    EXPECT_TRUE(fs::exists(game / "Data/patch-A.MPQ"));
    EXPECT_TRUE(fs::exists(game / "sub/a.txt"));
}

// Old copies lie in both places before the run. Afterwards only the downloaded bytes in Data may
// remain, with the copy aside gone and the download folder empty.
TEST_F(WorkItems, PatchDownloadReplacesTheClientsCopyAndDropsTheOneAside) {
    const std::string bytes(70000, 'z');
    publish_patch("patch-Z.MPQ", bytes);
    write_file(game / "Data/patch-Z.MPQ", "old");
    write_file(patches_dir(game) / "patch-Z.MPQ", "older");
    // Unusual values for index and count show that they are passed through to the events and not
    // made up on the way.
    const auto r = run_work_item(new_pending_item("patch", "patch-Z.MPQ"), inputs(3, 7), flags);
    ASSERT_TRUE(r.has_value()) << error_text_for_ui(r.error());
    EXPECT_EQ(read_file(game / "Data/patch-Z.MPQ"), bytes);
    expect_known(game / "Data/patch-Z.MPQ", bytes);
    EXPECT_FALSE(fs::exists(patches_dir(game) / "patch-Z.MPQ"));
    EXPECT_TRUE(fs::is_empty(download_dir(game)));
    EXPECT_TRUE(flags.patches_changed);
    const auto events = sink.events_named("progress");
    ASSERT_FALSE(events.empty());
    // The last event has to report the whole size, 70000 of 70000, with speed 0 and the index 3
    // and count 7 given above. The comparison is on the exact text, so the order of the keys
    // counts too.
    EXPECT_EQ(events.back().payload, R"({"step":"patch","name":"patch-Z.MPQ","done":70000,"total":70000,)"
                                     R"("speed":0,"index":3,"count":7})");
}

TEST_F(WorkItems, DownloadFailuresPassUpUnwrapped) {
    // Nothing has been published yet, so both names lack an entry in the plan.
    EXPECT_EQ(run("patch", "patch-Z.MPQ"), "notPublished|patch-Z.MPQ");
    EXPECT_EQ(run("file", "sub/a.txt"), "notPublished|sub/a.txt");

    // The served "abd" has the promised length of 3, so only the digest of "abc" can tell that the
    // content is wrong.
    manifest["patch-Z.MPQ"] = PatchFeed{"1", 3, sha256_hex("abc")};
    server.serve_file("/patches/patch-Z.MPQ", "abd");
    EXPECT_EQ(run("patch", "patch-Z.MPQ"), "damaged|patch-Z.MPQ");
    // A patch that is listed but answered with 404 gives the same error as one that is not listed
    // at all.
    server.serve_status("/patches/patch-Z.MPQ", 404, "gone");
    EXPECT_EQ(run("patch", "patch-Z.MPQ"), "notPublished|patch-Z.MPQ");
    // The entry is still good, but the address now points to another host. The error then carries
    // the full URL instead of the patch name.
    feed.patchesUrl = "https://elsewhere.example/patches/";
    EXPECT_EQ(run("patch", "patch-Z.MPQ"), "badPackage|https://elsewhere.example/patches/patch-Z.MPQ");
    EXPECT_FALSE(flags.patches_changed);
}

TEST_F(WorkItems, APausedDownloadKeepsItsPart) {
    const std::string bytes(4000, 'p');
    manifest["patch-Z.MPQ"] = PatchFeed{"1", bytes.size(), sha256_hex(bytes)};
    // The body comes in pieces of 1000 bytes with a wait between them, so the run can notice the
    // pause after the first piece, well before all 4000 bytes are in.
    server.serve_slowly("/patches/patch-Z.MPQ", bytes, 1000, std::chrono::milliseconds(100));
    // Set before the run starts, so the test does not depend on timing a pause from another
    // thread.
    pause = true;
    const auto r = run_work_item(new_pending_item("patch", "patch-Z.MPQ"), inputs(), flags);
    ASSERT_FALSE(r.has_value());
    // Unwrapped: the outermost message is the code alone, so the run guard sees "paused".
    EXPECT_EQ(r.error().message_text(), "paused");
    // The first piece is kept under the part name instead of being deleted: 1000 of the 4000
    // bytes.
    EXPECT_EQ(read_file(download_dir(game) / "patch-Z.part"), bytes.substr(0, 1000));
    EXPECT_FALSE(flags.patches_changed);
}

TEST_F(WorkItems, ACrossDeviceMoveFallsBackToACopy) {
    // The download folder on another file system makes the rename fail with EXDEV.
    const test::OtherFileSystemDir elsewhere(dir.path());
    // Not each machine offers a second file system, and without one the rename would succeed and
    // the test would prove nothing.
    if (!elsewhere) GTEST_SKIP() << elsewhere.missing();
    fs::create_directories(launcher_dir(game));
    // The download folder becomes a link, so the run works with its usual paths while the bytes
    // really lie on the other file system. A copy, unlike a rename, leaves its source behind,
    // which is why the test also looks there at the end.
    fs::create_directory_symlink(elsewhere.path(), download_dir(game));
    const std::string bytes = "patch bytes";
    publish_patch("patch-Z.MPQ", bytes);
    ASSERT_EQ(run("patch", "patch-Z.MPQ"), "ok");
    EXPECT_EQ(read_file(game / "Data/patch-Z.MPQ"), bytes);
    expect_known(game / "Data/patch-Z.MPQ", bytes);
    EXPECT_FALSE(fs::exists(elsewhere.path() / "patch-Z.MPQ")) << "the downloaded copy is removed";
}

// `Data` a link to another drive, which fills up while the verified patch is copied in: the item
// fails naming the patch, the old patch stays whole and nothing half written is left beside it, so
// the patch stays pending; the next run with room puts the new one in place.
TEST_F(WorkItems, APatchCopiedOntoAFullDriveLeavesTheOldOneWhole) {
    const test::OtherFileSystemDir drive(dir.path());
    if (!drive) GTEST_SKIP() << drive.missing();
    fs::remove_all(game / "Data");
    fs::create_directory_symlink(drive.path(), game / "Data");
    const std::string old_patch(65536, 'o');
    std::string new_patch(307200, 'n');
    // Marks the start of each 4096-byte block with the block's number, 0 to 74 for the 307200
    // bytes; the byte at 8192 becomes 2, for example. A copy with blocks missing or swapped
    // therefore differs from the original, which a run of equal letters would not show.
    for (std::size_t i = 0; i < new_patch.size(); i += 4096) new_patch[i] = static_cast<char>(i / 4096);
    write_file(game / "Data/patch-A.MPQ", old_patch);
    publish_patch("patch-A.MPQ", new_patch);

    // The room of 196608 bytes lies between the old patch with 65536 and the new one with 307200,
    // so the copy gets well under way and then fails in the middle.
    DriveFillsAfterDownload filling(download_dir(game) / "patch-A.part", 196608);
    // Spelled out instead of calling inputs(), because the events have to go to the sink that
    // fills the drive.
    const WorkInputs in{runtime, filling, pause, game, "enUS", feed, plan, 0, settings, 0, 1, repair, {}};
    const auto r = run_work_item(new_pending_item("patch", "patch-A.MPQ"), in, flags);
    // Lifted before the checks and the second run, which has to write all 307200 bytes.
    filling.free();
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text_for_ui(r.error()), "cannotWrite|patch-A.MPQ");
    const std::string left = read_file(game / "Data/patch-A.MPQ");
    // Compared inside EXPECT_TRUE so that a failure prints a length and not tens of thousands of
    // bytes.
    EXPECT_TRUE(left == old_patch) << "the patch holds " << left.size() << " bytes, not the old one";
    // The listing has to show the patch alone; a temporary file left by the broken copy would
    // appear as a second name.
    EXPECT_EQ(names_in_folder(drive.path()), std::vector<std::string>{"patch-A.MPQ"});
    EXPECT_FALSE(flags.patches_changed);

    // The same item again with the ordinary sink. It succeeds without any cleaning up in between.
    ASSERT_EQ(run("patch", "patch-A.MPQ"), "ok");
    EXPECT_TRUE(read_file(game / "Data/patch-A.MPQ") == new_patch);
    EXPECT_EQ(names_in_folder(drive.path()), std::vector<std::string>{"patch-A.MPQ"});
    EXPECT_TRUE(fs::is_empty(download_dir(game)));
}

TEST_F(WorkItems, NeitherMoveNorCopyIsCannotWrite) {
    publish_patch("patch-Z.MPQ", "bytes");
    // Writing a file below the patch's own path turns that path into a folder that is not empty. A
    // file can neither be renamed nor copied over it, so both ways of putting the patch in place
    // fail.
    write_file(game / "Data/patch-Z.MPQ/inside", "a folder stands where the patch goes");
    EXPECT_EQ(run("patch", "patch-Z.MPQ"), "cannotWrite|patch-Z.MPQ");
    EXPECT_FALSE(flags.patches_changed);

    publish_file("sub/f.txt", "file bytes");
    write_file(game / "sub/f.txt/inside", "x");
    EXPECT_EQ(run("file", "sub/f.txt"), "cannotWrite|sub/f.txt");
}

// The entry spells its digest in upper case. The download has to be accepted all the same,
// although sha256_hex gives the lower-case form that the bytes are compared with elsewhere.
TEST_F(WorkItems, ManagedFileDownload) {
    const std::string bytes = "managed";
    const std::string sha = sha256_hex(bytes);
    std::string upper = sha;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    publish_file("Interface/x.txt", bytes, upper);
    write_file(aside_files_dir(game) / "Interface/x.txt", "outdated");
    ASSERT_EQ(run("file", "Interface/x.txt"), "ok");
    EXPECT_EQ(read_file(game / "Interface/x.txt"), bytes);
    expect_known(game / "Interface/x.txt", bytes);
    EXPECT_FALSE(fs::exists(aside_files_dir(game) / "Interface/x.txt"));
    EXPECT_TRUE(fs::is_empty(download_dir(game)));
    // The download went through a file named after the lower-case digest.
    bool saw_request = false;
    // The URL is requested as the entry spells it, upper case included.
    for (const auto& req : server.requests()) saw_request = saw_request || req.path == "/files/" + upper;
    EXPECT_TRUE(saw_request);
    EXPECT_FALSE(flags.patches_changed || flags.realmlist_written);

    // The target's folder cannot be made: a file stands where it goes.
    publish_file("blocked/y.txt", "y");
    write_file(game / "blocked", "file");
    EXPECT_EQ(run("file", "blocked/y.txt").rfind("other|", 0), 0u);
}

// Both files are really served and planned with correct digests. One is refused for its name and
// the other for its host, and the page sees the same error as for a file without an entry.
TEST_F(WorkItems, UnsafeManagedEntriesAreNotPublished) {
    publish_file("run.exe", "MZ");
    ManagedFile elsewhere = publish_file("a.txt", "a");
    plan.files.at("a.txt").url = "https://elsewhere.example/a.txt";
    (void)elsewhere;
    EXPECT_EQ(run("file", "run.exe"), "notPublished|run.exe");
    EXPECT_EQ(run("file", "a.txt"), "notPublished|a.txt");
}

TEST_F(WorkItems, TraversalLeavesEverythingOutsideUntouched) {
    const fs::path outside = dir / "outside";
    write_file(outside / "victim.txt", "keep");
    write_file(game / "Data/x", "p");
    // Lists the paths outside the game folder, with the content of regular files, as one string. A
    // file that was added, removed or changed there makes the two strings differ.
    const auto snapshot = [&] {
        std::string s;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            if (e.path().string().rfind(game.string(), 0) == 0) continue;
            s += e.path().string() + (e.is_regular_file() ? "=" + read_file(e.path()) : "") + "\n";
        }
        return s;
    };
    const std::string before = snapshot();

    // Patch names are single plain file names.
    for (const std::string& name : std::vector<std::string>{"../../outside/victim.txt", "../x", "..", "a/b",
                                                            "", std::string("a\0b", 3)}) {
        // Each name gets a manifest entry of its own, so a missing entry cannot be the reason for
        // the refusal. The name with a zero byte is built with an explicit length of 3, as it
        // would otherwise end after "a".
        manifest[name] = PatchFeed{"1", 1, sha256_hex("x")};
        for (const char* kind : {"patchAside", "patchBack", "patch"}) {
            // A plain name whose file is missing makes the two moves answer "other|", as the
            // failure table shows. Getting "notPublished" instead means the name was turned down
            // before a move was tried.
            EXPECT_EQ(run(kind, name), "notPublished|" + name) << kind << " " << name;
        }
    }
    // Managed file paths stay relative and inside.
    for (const std::string path :
         {"../outside/victim.txt", "/etc/passwd", "a/../../outside/victim.txt", "C:x"}) {
        // Here too the path is in the plan, with content ready on the server, so the refusal must
        // come from the path itself.
        publish_file(path, "evil");
        for (const char* kind : {"fileAside", "fileBack", "file"}) {
            EXPECT_EQ(run(kind, path), "notPublished|" + path) << kind << " " << path;
        }
    }
    // A digest becomes a file name only when it is 64 hex digits.
    for (const std::string& sha :
         std::vector<std::string>{"../../../outside/victim", std::string(64, 'g'), std::string(63, 'a')}) {
        // The three digests fail in different ways: a path, 64 characters that are not hex digits,
        // and hex digits that are one short of 64.
        plan.files.clear();
        publish_file("ok.txt", "evil", sha);
        EXPECT_EQ(run("file", "ok.txt"), "notPublished|ok.txt") << sha;
    }
    EXPECT_EQ(snapshot(), before);
    // None of the refused items got as far as creating the download folder.
    EXPECT_FALSE(fs::exists(download_dir(game)));
    EXPECT_FALSE(flags.patches_changed);
}

TEST_F(WorkItems, RealmListWritesTheChosenRealm) {
    // The existing realmList line has to be replaced where it stands, the gxWindow line kept, and
    // the missing realmName line added at the end, all with CRLF line ends.
    write_file(game / "WTF/Config.wtf", "SET realmList \"old\"\r\nSET gxWindow \"1\"\r\n");
    ASSERT_EQ(run("realmlist", "Veskaroth"), "ok");
    EXPECT_EQ(read_file(game / "Data/enUS/realmlist.wtf"), "set realmlist logon.example\r\n");
    EXPECT_EQ(read_file(game / "WTF/Config.wtf"),
              "SET realmList \"logon.example\"\r\nSET gxWindow \"1\"\r\nSET realmName \"Veskaroth\"\r\n");
    EXPECT_TRUE(flags.realmlist_written);

    WorkFlags fresh;
    // The first run raised realmlist_written, so the flags are reset; otherwise the check after
    // the failing run would see the old value.
    flags = fresh;
    // Without the language folder the item fails; it does not create the folder for realmlist.wtf.
    fs::remove_all(game / "Data/enUS");
    EXPECT_EQ(run("realmlist", "Veskaroth").rfind("other|", 0), 0u);
    EXPECT_FALSE(flags.realmlist_written);
}

TEST_F(WorkItems, PackageInstallsTheReleaseAndThenUpdatesItWithABackup) {
    publish_package("1.0", test::package_entries({1, 0, 0, 0}));
    write_file(launcher_dir(game) / "hold.txt", "0.9");
    // Left by an installation that was uninstalled by hand: the new one still owes its setup.
    write_file(setup_marker(game), "");
    // Set so the test can see that a successful installation clears the request for a repair.
    repair = true;
    ASSERT_EQ(run("emberlith", "Emberlith"), "ok");
    EXPECT_EQ(installed_version(game), parse_version("1.0"));
    EXPECT_FALSE(setup_done(game));
    EXPECT_EQ(read_file(game / "Emberlith/defaults/Quennmist.ini"), "[Quennmist]\r\nQuality=3\r\n");
    EXPECT_TRUE(fs::exists(game / "Emberlith/lamp_extract.exe"));
    EXPECT_FALSE(fs::exists(launcher_dir(game) / "hold.txt"));
    EXPECT_FALSE(repair.load());
    EXPECT_TRUE(fs::is_empty(download_dir(game)));
    const auto events = sink.events_named("progress");
    ASSERT_FALSE(events.empty());
    // Only the start is compared, because the byte counts depend on the size of the built archive.
    EXPECT_EQ(events.back().payload.rfind(R"({"step":"emberlith","name":"Emberlith","done":)", 0), 0u)
        << events.back().payload;

    // The setup has to be done before the update, or the check after it could not tell a kept
    // setup from one that was never made.
    ASSERT_TRUE(mark_setup_done(game));
    publish_package("2.0", test::package_entries({2, 0, 0, 0}));
    ASSERT_EQ(run("emberlith", "Emberlith"), "ok");
    EXPECT_EQ(installed_version(game), parse_version("2.0"));
    EXPECT_TRUE(setup_done(game)) << "an update keeps the installation's setup";
    // The backup folder carries the version that was replaced, written with three parts: 1.0
    // becomes 1.0.0.
    EXPECT_TRUE(fs::exists(backup_dir(game) / "Emberlith-1.0.0/Quennmist.dll"));
}

TEST_F(WorkItems, ARefusedPackageWritesNothing) {
    const auto snapshot = [&] {
        std::string s;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            // The download and its folders are all there may be.
            if (e.path() == launcher_dir(game) ||
                e.path().string().rfind(download_dir(game).string(), 0) == 0)
                continue;
            s += e.path().string() + "\n";
        }
        return s;
    };
    const std::string before = snapshot();
    auto traversal = test::package_entries({1, 0, 0, 0});
    // Followed from the game folder, this entry climbs two levels from Emberlith and would land
    // beside Game, inside the temporary folder, where the snapshot would list it.
    traversal.push_back({"Emberlith/../../outside.txt", "x"});
    publish_package("1.0", traversal);
    EXPECT_EQ(run("emberlith", "Emberlith"), "badPackage|Emberlith/../../outside.txt");
    auto without_dll = test::package_entries({1, 0, 0, 0});
    // Takes out the second entry, which is Quennmist.dll, as the expected error shows.
    without_dll.erase(without_dll.begin() + 1);
    publish_package("1.1", without_dll);
    EXPECT_EQ(run("emberlith", "Emberlith"), "badPackage|Quennmist.dll");
    EXPECT_EQ(snapshot(), before);

    plan.emberlith->url = "https://elsewhere.example/e.zip";
    EXPECT_EQ(run("emberlith", "Emberlith"), "badPackage|https://elsewhere.example/e.zip");
    // The foreign URL from the step before is still set, yet the error now names the package and
    // not the URL, so the version is checked first.
    plan.emberlith->version = "latest";
    EXPECT_EQ(run("emberlith", "Emberlith"), "badPackage|Emberlith");
    plan.emberlith.reset();
    EXPECT_EQ(run("emberlith", "Emberlith"), "notPublished|Emberlith");
}

} // namespace
} // namespace vl
