// The spots and report commands in process: the spots answer, screenshots, the report's upload
// and the history in reports.json.

#include "app/commands/spots.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/crashes/crash_report.hpp"
#include "tests/app/commands/command_fixture.hpp"
#include "tests/support/scoped_tz.hpp"

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Runs the spot and report commands inside the test process, through the fixture's call(), against
// its test server and temporary directory. SetUp writes a game folder with two spots; the tests
// add screenshots, settings files or a history, run a command, and compare its answer text, the
// last uploaded body and reports.json. The text of a successful answer is JSON, that of a failed
// one is code|detail. Screenshots are tied to a spot by modification time, so the helpers set file
// times explicitly and the time zone is fixed.
constexpr const char* kSaved1 = "2024-05-01 20:15:00";
constexpr std::int64_t kSaved1Unix = 1714594500; // kSaved1 in UTC
// Later than kSaved1 by 11 hours 45 minutes: spot 2 sorts first, and a file stamped with the first
// time is not taken for its screenshot.
constexpr const char* kSaved2 = "2024-05-02 08:00:00";

class SpotsTest : public test::CommandFixture {
protected:
    // The base class goes first because the lines after it already use its prefs and directory.
    // The spots file has plain LF line ends here, and the two spots leave out different keys so
    // that the defaults show.
    void SetUp() override {
        CommandFixture::SetUp();
        game = tmp / "game";
        fs::create_directories(game / "Screenshots");
        set_prefs_directly([&](Prefs& p) {
            p.gameDir = game.string();
            p.installId = "0123456789abcdef0123456789abcdef";
        });
        write_file(game / "Quennmist-spots.txt", std::string("[spot 1]\nsaved = ") + kSaved1 +
                                                     "\nmap = 571\nsettings = presets\\a.ini\n"
                                                     "[spot 2]\nsaved = " +
                                                     kSaved2 + "\nweather = rain\n");
    }

    // A screenshot file whose modification time is `at` (Unix seconds).
    void shot(const std::string& name, std::string_view bytes, std::int64_t at = kSaved1Unix) {
        write_file(game / "Screenshots" / name, bytes);
        // Has to follow the write, which sets the modification time to now.
        touch(game / "Screenshots" / name, at);
    }
    // Sets the time of a symbolic link itself and not that of its target, so a link can be made to
    // match a spot. It also works on a FIFO, since nothing is opened.
    static void touch(const fs::path& p, std::int64_t at) {
        const timespec ts[2] = {{at, 0}, {at, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
    }

    // The last report the service received, parsed.
    json uploaded() {
        // Searched from the end, so that after several reports in one test the newest body is
        // returned.
        const auto log = server.requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->path == "/api/launcher/reports") return json::parse(it->body);
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns json; the failure is recorded and a null goes back.
        ADD_FAILURE() << "no report was uploaded";
        return nullptr;
    }

    CommandAnswer report(std::uint32_t number, const std::string& saved, bool screenshot,
                         const std::string& message = "looks wrong") {
        return call(
            "send_report",
            json{{"number", number}, {"saved", saved}, {"message", message}, {"screenshot", screenshot}});
    }

    // A member, so the zone is already set when SetUp runs and stays set for the whole test.
    // kSaved1 equals kSaved1Unix in UTC alone.
    test::ScopedTz tz{"UTC0"};
    fs::path game;
};

// Clears the folder that SetUp has set. The hit count shows that a report is turned down before
// anything is sent.
TEST_F(SpotsTest, EveryCommandNeedsAGameFolder) {
    set_prefs_directly([](Prefs& p) { p.gameDir.reset(); });
    EXPECT_EQ(call("spots", json::object()).text, "noGame|");
    EXPECT_EQ(call("spot_screenshot", json{{"saved", kSaved1}}).text, "noGame|");
    EXPECT_EQ(report(1, kSaved1, false).text, "noGame|");
    EXPECT_EQ(server.hits("/api/launcher/reports"), 0u);
}

TEST_F(SpotsTest, SpotsAreNewestFirstWithScreenshotAndSentReport) {
    shot("shot\xff.png", "png"); // a file name that is not UTF-8
    // The history in its array form: id 7, then the time it was sent. The key has to equal number,
    // bar and saved time of spot 1 for `sent` to be filled in.
    write_file(reports_path(state->prefs_path()), R"({"1|2024-05-01 20:15:00":[7,1700000000]})");
    const CommandAnswer answer = call("spots", json::object());
    ASSERT_TRUE(answer.ok) << answer.text;
    // Spot 2 shows the defaults: map -1, and null for settings file, screenshot and report; spot 1
    // has no weather and gets `clear`. The text comes back with CRLF line ends although the file
    // has LF, the settings path gets a forward slash, and the byte 0xFF in the file name becomes
    // U+FFFD, the three bytes EF BF BD.
    EXPECT_EQ(
        answer.text,
        R"([{"number":2,"saved":"2024-05-02 08:00:00","map":-1,"gameTime":"","weather":"rain",)"
        R"("indoors":false,"settingsFile":null,"text":"[spot 2]\r\nsaved = 2024-05-02 08:00:00\r\n)"
        R"(weather = rain\r\n","screenshot":null,"sent":null},)"
        R"({"number":1,"saved":"2024-05-01 20:15:00","map":571,"gameTime":"","weather":"clear",)"
        R"("indoors":false,"settingsFile":"presets/a.ini","text":"[spot 1]\r\nsaved = 2024-05-01 20:15:00\r\n)"
        R"(map = 571\r\nsettings = presets\\a.ini\r\n","screenshot":"shot)"
        "\xEF\xBF\xBD"
        R"(.png",)"
        R"("sent":{"id":7,"sentAt":1700000000}}])");
}

TEST_F(SpotsTest, HistoryReadsBothFormsAndDropsAnythingInvalid) {
    const fs::path file = reports_path(state->prefs_path());
    EXPECT_EQ(file, tmp / "data" / "reports.json");
    EXPECT_TRUE(report_history(state->prefs_path()).empty()); // missing
    // An entry is either an object, whose extra fields are ignored, or an array of id and time, so
    // `[3,4]` reads as id 3 sent at 4. A repeated spot key keeps the last value, but a repeated
    // field inside an entry makes that entry invalid. The other bad cases are a missing field, a
    // third element, a negative number, text after the JSON and a top level that is not an object.
    const struct {
        const char* text;
        ReportHistory expected;
    } cases[] = {
        {R"({"a":{"sentAt":2,"id":1,"extra":true},"b":[3,4]})", {{"a", {1, 2}}, {"b", {3, 4}}}},
        // A spot key given twice keeps its later report: the history is a map.
        {R"({"a":[1,2],"b":[5,6],"a":[3,4]})", {{"a", {3, 4}}, {"b", {5, 6}}}},
        {R"({"a":{"id":1,"id":1,"sentAt":2}})", {}},
        {R"({"a":{"id":1}})", {}},
        {R"({"a":[1,2,3]})", {}},
        {R"({"a":[1,-2]})", {}},
        {R"({"a":[1,2]} x)", {}},
        {R"([])", {}},
    };
    for (const auto& c : cases) {
        write_file(file, c.text);
        EXPECT_EQ(report_history(state->prefs_path()), c.expected) << c.text;
    }
}

// The type follows the file extension, whatever its case: `a.PNG` gives image/png, and bytes that
// are no JPEG at all still give image/jpeg.
TEST_F(SpotsTest, ScreenshotIsADataUrlOfItsType) {
    shot("a.PNG", "\x89PNG");
    EXPECT_EQ(call("spot_screenshot", json{{"saved", kSaved1}}).text,
              "\"data:image/png;base64," + base64_encode("\x89PNG") + "\"");
    // Removed so that the next file is the only one carrying the spot's time; otherwise either
    // could be picked.
    fs::remove(game / "Screenshots/a.PNG");
    shot("a.jpg", "jpeg bytes");
    EXPECT_EQ(call("spot_screenshot", json{{"saved", kSaved1}}).text,
              "\"data:image/jpeg;base64," + base64_encode("jpeg bytes") + "\"");
    // No file near the given time is not an error: the answer succeeds with a JSON null.
    const CommandAnswer none = call("spot_screenshot", json{{"saved", "2020-01-01 00:00:00"}});
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.text, "null");
}

TEST_F(SpotsTest, ScreenshotReadsOnlyRegularFilesOfBoundedSize) {
    const fs::path fifo = game / "Screenshots/fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    touch(fifo, kSaved1Unix);
    // Returning at all is part of the check, because a blocking open of a FIFO without a writer
    // would never come back.
    EXPECT_EQ(call("spot_screenshot", json{{"saved", kSaved1}}).text, "other|not a regular file");
    fs::remove(fifo);

    // The target lies inside the game folder and is an ordinary file, so the refusal is for the
    // link itself. Settings files are treated differently: there a link that stays inside the
    // folder is followed.
    write_file(game / "outside.jpg", "secret");
    fs::create_symlink(game / "outside.jpg", game / "Screenshots/link.jpg");
    touch(game / "Screenshots/link.jpg", kSaved1Unix);
    EXPECT_EQ(call("spot_screenshot", json{{"saved", kSaved1}}).text,
              "other|Too many levels of symbolic links");
    fs::remove(game / "Screenshots/link.jpg");

    // Sparse: its size is checked before a byte is read.
    const fs::path huge = game / "Screenshots/huge.jpg";
    write_file(huge, "");
    fs::resize_file(huge, kScreenshotViewLimit + 1);
    // Resizing changes the modification time, so it is set afterwards.
    touch(huge, kSaved1Unix);
    EXPECT_EQ(call("spot_screenshot", json{{"saved", kSaved1}}).text, "other|File too large");
}

TEST_F(SpotsTest, ReportCarriesTheSpotAndIsRecorded) {
    server.serve_status("/api/launcher/reports", 200, R"({"id":41})", "application/json");
    // Selects a realm that is hidden and second in the list; the body must carry its name,
    // `Hidden`, and neither the id nor the first realm. The feed is put into the state directly,
    // so no refresh is needed.
    set_prefs_directly([](Prefs& p) {
        p.realm = "hidden";
        p.language = "fr";
        p.accountName = "Tharion";
    });
    LauncherFeed feed;
    RealmDef first, hidden;
    first.id = "first";
    first.name = "First";
    hidden.id = "hidden";
    hidden.name = "Hidden";
    hidden.hidden = true;
    feed.realms = {first, hidden};
    state->with_remote([&](RemoteState& remote) { remote.feed = feed; });
    write_file(game / "presets/a.ini", "[Renderer]\nBloom=1\n");

    const auto before = std::chrono::system_clock::now();
    // U+3000 is the ideographic space: trimming has to know Unicode white space and not just
    // ASCII. The spaces between the words stay.
    const CommandAnswer answer = report(1, kSaved1, false, " \u3000 the trees flicker\n ");
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "41");
    const json body = uploaded();
    EXPECT_EQ(body["message"], "the trees flicker");
    EXPECT_EQ(body["realm"], "Hidden");
    EXPECT_EQ(body["language"], "fr");
    EXPECT_EQ(body["accountName"], "Tharion");
    EXPECT_EQ(body["emberlithVersion"], nullptr);
    EXPECT_EQ(body["launcherVersion"], "0.1.40");
    // The settings text is sent as it is on disk, with LF, unlike the spot's own text, whose line
    // ends are turned into CRLF.
    EXPECT_EQ(body["settings"], "[Renderer]\nBloom=1\n");
    EXPECT_EQ(body["spot"]["number"], 1);

    const ReportHistory history = report_history(state->prefs_path());
    ASSERT_EQ(history.size(), 1u);
    const SentReport sent = history.at(std::string("1|") + kSaved1);
    EXPECT_EQ(sent.id, 41u);
    // Cuts the clock to whole seconds, as `sentAt` is stored. A report begun at 10.9 and recorded
    // as 10 would otherwise seem to be older than its start.
    const auto seconds = [](auto t) {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
    };
    EXPECT_GE(sent.sentAt, seconds(before));
    EXPECT_LE(sent.sentAt, seconds(std::chrono::system_clock::now()));
    EXPECT_TRUE(read_file(tmp / "logs/launcher.log").ends_with(" report 41 sent (spot 1)\n"));

    // A second report replaces the entry, and the spots answer shows it.
    server.serve_status("/api/launcher/reports", 200, R"({"id":42})", "application/json");
    ASSERT_TRUE(report(1, kSaved1, false).ok);
    EXPECT_EQ(report_history(state->prefs_path()).at(std::string("1|") + kSaved1).id, 42u);
    EXPECT_NE(call("spots", json::object()).text.find(R"("sent":{"id":42,)"), std::string::npos);
}

// The limit itself is still allowed and one byte more is not. A file over the limit does not fail
// the report; its screenshot is sent as null, just as when none was asked for.
TEST_F(SpotsTest, ReportScreenshotUpToThreeMillionBytes) {
    server.serve_status("/api/launcher/reports", 200, R"({"id":1})", "application/json");
    const std::string exact(kReportScreenshotLimit, 'x');
    shot("a.jpg", exact);
    ASSERT_TRUE(report(1, kSaved1, false).ok);
    EXPECT_EQ(uploaded()["screenshot"], nullptr);
    ASSERT_TRUE(report(1, kSaved1, true).ok);
    EXPECT_EQ(uploaded()["screenshot"], base64_encode(exact));
    // Overwrites the same file and stamps it again, so it still belongs to the spot and only its
    // size has changed.
    shot("a.jpg", exact + "x");
    ASSERT_TRUE(report(1, kSaved1, true).ok);
    EXPECT_EQ(uploaded()["screenshot"], nullptr);
}

TEST_F(SpotsTest, SettingsFileOnlyFromInsideTheGameFolder) {
    write_file(tmp / "outside.ini", "secret");
    write_file(game / "ok.ini", "fine");
    fs::create_directories(game / "presets");
    // Two links in the same folder, one leading out of the game folder and one to a file within
    // it: what decides is where the link ends.
    fs::create_symlink(tmp / "outside.ini", game / "presets/escape.ini");
    fs::create_symlink(game / "ok.ini", game / "presets/inside.ini");
    ASSERT_EQ(::mkfifo((game / "fifo.ini").c_str(), 0600), 0);
    // 0xE9 opens a multi-byte sequence in UTF-8 and nothing follows it, so the text is invalid and
    // cannot go into the JSON body.
    write_file(game / "latin1.ini", "caf\xe9");
    const struct {
        std::string name;
        std::optional<std::string> expected;
    } cases[] = {
        {"ok.ini", "fine"},
        {"presets/inside.ini", "fine"},
        {"presets/escape.ini", std::nullopt},
        {"presets/../ok.ini", std::nullopt},
        {(tmp / "outside.ini").string(), std::nullopt},
        {"fifo.ini", std::nullopt},
        {"latin1.ini", std::nullopt},
        {"missing.ini", std::nullopt},
        {"", std::nullopt},
        {"presets", std::nullopt},
    };
    // `presets/../ok.ini` is refused although it leads to a file inside the folder: a `..` in the
    // name is enough. An empty name and a directory give no text either.
    for (const auto& c : cases) EXPECT_EQ(spot_settings_text(game, c.name), c.expected) << c.name;

    // Through the command: a refused name gives a null `settings`, and the report still goes.
    server.serve_status("/api/launcher/reports", 200, R"({"id":5})", "application/json");
    // `..\outside.ini` names a file that does exist beside the game folder, so the null comes from
    // the refusal and not from a missing file. Spot 4 has no settings line at all. Both share one
    // saved time, and the number tells them apart.
    write_file(game / "Quennmist-spots.txt",
               std::string("[spot 3]\nsaved = ") + kSaved1 +
                   "\nsettings = ..\\outside.ini\n[spot 4]\nsaved = " + kSaved1 + "\n");
    ASSERT_TRUE(report(3, kSaved1, false).ok);
    EXPECT_EQ(uploaded()["settings"], nullptr);
    ASSERT_TRUE(report(4, kSaved1, false).ok);
    EXPECT_EQ(uploaded()["settings"], nullptr);
}

TEST_F(SpotsTest, ReportFailuresRecordNothing) {
    // Number and saved time have to belong to the same spot, which guards against a spots file
    // that changed after the page was shown. Nothing is sent on a mismatch.
    EXPECT_EQ(report(1, kSaved2, false).text, "other|"); // spot 1 with spot 2's time
    EXPECT_EQ(server.hits("/api/launcher/reports"), 0u);

    server.serve_status("/api/launcher/reports", 400, R"({"error":"messageTooShort"})", "application/json");
    EXPECT_EQ(report(1, kSaved1, false).text, "messageTooShort|");
    // The body is not JSON and so holds no error code; the answer falls back to `reportFailed`
    // with the HTTP status as its detail.
    server.serve_status("/api/launcher/reports", 502, "<html>", "text/html");
    EXPECT_EQ(report(1, kSaved1, false).text, "reportFailed|502");
    // None of the three failures has even created the history file.
    EXPECT_FALSE(fs::exists(reports_path(state->prefs_path())));
}

} // namespace
} // namespace vl
