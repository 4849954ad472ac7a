// Reports, news pages and the desktop opener through the command driver: the bytes the service
// receives, reports.json on disk, and the argument vector a stand-in `xdg-open` is started with.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <regex>

#include <gtest/gtest.h>

#include "app/crashes/crash_report.hpp"
#include "core/prefs.hpp"
#include "tests/support/driver_process.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unix_time.hpp"

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

using test::kInstallId;
// Runs the command driver as a child process against a local HTTPS server and a temporary
// directory, and judges it from outside: by its answers, the requests the server logged and the
// files it leaves. SetUp writes the game folder and prefs.json, then a test prepares its server
// answers and files before start(), so the driver finds its input in place. A call's number comes
// back as `id`, beside either `ok` or an `err` of the form code|detail. The tests end with
// finish(), which must return 0, and some look at logs and files after it.
constexpr const char* kSaved = "2024-05-01 20:15:00";
// Midnight of that day is 1714521600, and 20:15 adds 72000 + 900 seconds. Screenshot files get
// modification times at or near this value to be matched with the spot, which works only while the
// driver reads kSaved as UTC; start() sees to that.
constexpr std::int64_t kSavedUnix = 1714594500; // kSaved in UTC

class SpotsNewsDriverTest : public ::testing::Test {
protected:
    // The spot names its settings file with a backslash, and both files end their lines in CRLF:
    // the report has to find presets/a.ini from `presets\a.ini` and send both texts with those
    // line ends.
    void SetUp() override {
        game = tmp / "game";
        fs::create_directories(game / "Screenshots");
        fs::create_directories(tmp / "home");
        Prefs prefs;
        prefs.gameDir = game.string();
        prefs.installId = kInstallId;
        // Stored by id. The report carries the realm's display name instead, which has to be
        // looked up in the feed.
        prefs.realm = "glaswynde";
        prefs.language = "en";
        prefs.accountName = "Tharion";
        ASSERT_TRUE(write_prefs(prefs, tmp / "data" / "prefs.json").has_value());
        write_file(game / "Quennmist-spots.txt",
                   std::string("[spot 1]\r\nsaved = ") + kSaved + "\r\nsettings = presets\\a.ini\r\n");
        write_file(game / "presets/a.ini", "[Renderer]\r\nBloom=0\r\n");
    }

    std::unique_ptr<test::DriverProcess> start(std::map<std::string, std::string> env = {}) {
        // Assigned after the caller's entries, so a test cannot override HOME or TZ. With UTC0 the
        // result does not depend on the time zone of the machine.
        env["HOME"] = (tmp / "home").string();
        env["TZ"] = "UTC0";
        return std::make_unique<test::DriverProcess>(
            test::command_driver_path(VL_BINARY_DIR),
            std::vector<std::string>{"--data", (tmp / "data").string(), "--logs", (tmp / "logs").string(),
                                     "--origin", server.origin(), "--ca", server.ca_file().string(),
                                     "--memory-keychain"},
            env);
    }

    // Makes the prefs' realm a hidden one, so a report that names it shows that the lookup covers
    // hidden realms too. `patchesUrl` is spliced in at run time because it has to carry this
    // server's own origin.
    void serve_feed() {
        server.serve_status("/patches/launcher/launcher.json", 200, R"({
            "realmlist": "logon.veskaroth.test",
            "realms": [
                {"id": "veskaroth", "name": "Veskaroth", "patches": [], "image": "v.webp"},
                {"id": "glaswynde", "name": "Glaswynde", "patches": [], "image": "g.webp", "hidden": true}
            ],
            "patchesUrl": ")" + server.origin() + R"(/patches/"
        })",
                            "application/json");
    }

    // Compares the whole path, which the log keeps apart from the query parameters, and preserves
    // the order in which the requests were logged.
    std::vector<test::LoggedRequest> requests_to(const std::string& path) const {
        std::vector<test::LoggedRequest> out;
        for (auto& r : server.requests())
            if (r.path == path) out.push_back(std::move(r));
        return out;
    }

    test::TempDir tmp;
    test::HttpsServer server;
    fs::path game;
};

TEST_F(SpotsNewsDriverTest, ReportBodyAndHistoryOnDisk) {
    serve_feed();
    // 1000 bytes are not a multiple of three, so the base64 text needs padding: 334 groups of
    // four, 1336 characters, the last two being `==`.
    const std::string shot(1000, '\x7f');
    write_file(game / "Screenshots/WoWScrnShot.jpg", shot);
    // Half a minute after the spot was saved: the match between screenshot and spot tolerates a
    // small difference and does not need equal times.
    const timespec ts[2] = {{kSavedUnix + 30, 0}, {kSavedUnix + 30, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (game / "Screenshots/WoWScrnShot.jpg").c_str(), ts, 0), 0);
    server.serve_status("/api/launcher/reports", 200, R"({"id":41})", "application/json");

    auto driver = start();
    // Has to come before the report: the refresh loads the feed, and without it there is no realm
    // name to put in place of the id.
    ASSERT_TRUE(driver->call(1, "status", json{{"refresh", true}}).has_value());
    // The clock is read on both sides of the call, so the `sentAt` that the driver stores can be
    // bounded without knowing its exact value.
    const std::int64_t before = test::unix_now();
    auto answer = driver->call(
        2, "send_report",
        json{{"number", 1}, {"saved", kSaved}, {"message", "\t trees flicker "}, {"screenshot", true}});
    const std::int64_t after = test::unix_now();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, json::parse(R"({"id":2,"ok":41})"));

    const auto uploads = requests_to("/api/launcher/reports");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].method, "POST");
    EXPECT_EQ(uploads[0].header("Content-Type"), "application/json");
    // Compared as bytes, not as parsed JSON, so key order and escaping count as well. The keys are
    // in alphabetical order, the message has lost its leading tab and outer spaces, and absent
    // data such as `emberlithVersion` is an explicit null.
    EXPECT_EQ(
        uploads[0].body,
        R"({"accountName":"Tharion","emberlithVersion":null,"installId":"0123456789abcdef0123456789abcdef",)"
        R"("language":"en","launcherVersion":"0.1.40","message":"trees flicker","realm":"Glaswynde",)"
        R"("screenshot":")" +
            base64_encode(shot) +
            R"(","settings":"[Renderer]\r\nBloom=0\r\n",)"
            R"("spot":{"number":1,"saved":"2024-05-01 20:15:00",)"
            R"("text":"[spot 1]\r\nsaved = 2024-05-01 20:15:00\r\nsettings = presets\\a.ini\r\n"}})");

    const std::string history = read_file(tmp / "data" / "reports.json");
    std::smatch m;
    // regex_match has to cover the whole file, so this also proves that there is a single entry
    // and nothing after it. The key joins spot number and saved time with a bar; the one group
    // captures `sentAt`.
    ASSERT_TRUE(std::regex_match(history, m,
                                 std::regex(R"(\{"1\|2024-05-01 20:15:00":\{"id":41,"sentAt":(\d+)\}\})")))
        << history;
    const std::int64_t sent_at = std::stoll(m[1].str());
    EXPECT_GE(sent_at, before);
    EXPECT_LE(sent_at, after);
    EXPECT_TRUE(read_file(tmp / "logs" / "launcher.log").ends_with(" report 41 sent (spot 1)\n"));

    // Refused: the page gets the code, and the history stays byte for byte.
    server.serve_status("/api/launcher/reports", 429, R"({"error":"tooMany"})", "application/json");
    answer =
        driver->call(3, "send_report",
                     json{{"number", 1}, {"saved", kSaved}, {"message", "again"}, {"screenshot", false}});
    ASSERT_TRUE(answer.has_value());
    // The service's own error code goes in front of the bar; there is no detail to put after it.
    EXPECT_EQ(*answer, json::parse(R"({"id":3,"err":"tooMany|"})"));
    EXPECT_EQ(requests_to("/api/launcher/reports").size(), 2u);
    EXPECT_EQ(read_file(tmp / "data" / "reports.json"), history);
    EXPECT_EQ(driver->finish(), 0);
}

// Opening a FIFO for reading normally blocks until a writer appears, and here none ever does. The
// driver therefore has to open the file without blocking and look at its type before it reads.
TEST_F(SpotsNewsDriverTest, AFifoScreenshotDoesNotHang) {
    const fs::path fifo = game / "Screenshots/WoWScrnShot.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const timespec ts[2] = {{kSavedUnix, 0}, {kSavedUnix, 0}};
    // Gives the FIFO the spot's time, so that it is picked as the screenshot. Otherwise the
    // commands would find no file and the test would prove nothing.
    ASSERT_EQ(::utimensat(AT_FDCWD, fifo.c_str(), ts, 0), 0);
    server.serve_status("/api/launcher/reports", 200, R"({"id":9})", "application/json");

    auto driver = start();
    EXPECT_EQ(driver->call(1, "spot_screenshot", json{{"saved", kSaved}}),
              json::parse(R"({"id":1,"err":"other|not a regular file"})"));
    // The same file that is an error for `spot_screenshot` does not stop a report: it is sent with
    // a null screenshot.
    EXPECT_EQ(driver->call(2, "send_report",
                           json{{"number", 1}, {"saved", kSaved}, {"message", "m"}, {"screenshot", true}}),
              json::parse(R"({"id":2,"ok":9})"));
    const auto uploads = requests_to("/api/launcher/reports");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(json::parse(uploads[0].body)["screenshot"], nullptr);
    EXPECT_EQ(driver->finish(), 0);
}

// Kind and page form the file name, so changelog and 3 ask for changelog-3.json. The kind is
// case-sensitive: `Changelog` is refused before a request is made, which the single entry in the
// log confirms.
TEST_F(SpotsNewsDriverTest, NewsPageRequestsItsDocumentOnly) {
    server.serve_status("/patches/launcher/changelog-3.json", 200,
                        R"({"posts":[{"title":"3.0"}],"more":false})", "application/json");
    auto driver = start();
    EXPECT_EQ(driver->call(1, "news_page", json{{"kind", "changelog"}, {"page", 3}}),
              json::parse(R"({"id":1,"ok":{"posts":[{"title":"3.0"}],"more":false}})"));
    EXPECT_EQ(driver->call(2, "news_page", json{{"kind", "Changelog"}, {"page", 3}}),
              json::parse(R"({"id":2,"err":"other|"})"));
    EXPECT_EQ(driver->finish(), 0);

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/patches/launcher/changelog-3.json");
    ASSERT_EQ(log[0].params.size(), 1u);
    // The `t` parameter is checked for digits alone, as its value is not fixed. The size assertion
    // above keeps find() from returning end() unless the one parameter has another name.
    EXPECT_TRUE(std::regex_match(log[0].params.find("t")->second, std::regex("[0-9]+")));
}

TEST_F(SpotsNewsDriverTest, ReportsWaitingForTheServiceLeaveStatusAnswered) {
    std::promise<void> release;
    // Shared, because the handler runs once for each of the two reports and both runs have to wait
    // for the same release.
    std::shared_future<void> released = release.get_future().share();
    // Whatever happens below, the held uploads end before the server stops.
    struct Release {
        std::promise<void>& p;
        bool done = false;
        // Called by the test and again by the destructor. A second set_value() on a promise
        // throws, and an exception leaving the destructor would end the process, hence the flag.
        void now() {
            if (!done) p.set_value();
            done = true;
        }
        ~Release() { now(); }
    } guard{release};
    server.post("/api/launcher/reports", [released](const test::LoggedRequest&, test::Response& res) {
        released.wait();
        res.set_content(R"({"id":3})", "application/json");
    });
    auto driver = start();
    const json report{{"number", 1}, {"saved", kSaved}, {"message", "m"}, {"screenshot", false}};
    // send() does not wait for an answer, so both uploads are under way or queued when the other
    // two commands arrive.
    driver->send(1, "send_report", report);
    driver->send(2, "send_report", report);
    driver->send(3, "status", json{{"refresh", false}});
    driver->send(4, "find_games", json::object());
    // Read while the uploads are still held. If a waiting report blocked the commands behind it,
    // these two answers could not come before guard.now().
    for (long id : {3L, 4L}) {
        const auto answer = driver->answer(id);
        ASSERT_TRUE(answer.has_value()) << id;
        EXPECT_TRUE(answer->contains("ok")) << answer->dump();
    }
    guard.now();
    EXPECT_EQ(driver->answer(1), json::parse(R"({"id":1,"ok":3})"));
    EXPECT_EQ(driver->answer(2), json::parse(R"({"id":2,"ok":3})"));
    EXPECT_EQ(driver->finish(), 0);
}

// Reads what a writer puts into the FIFO at `path` until it closes it, for at most `timeout`.
std::optional<std::string> read_fifo(const fs::path& path, std::chrono::milliseconds timeout) {
    // Without O_NONBLOCK this open would itself wait for a writer and `timeout` would have no
    // effect.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string out;
    // A read of zero bytes means that nobody has the FIFO open for writing, which is also true
    // before the writer arrives. It counts as the end only once some data has come.
    bool writer_seen = false;
    for (;;) {
        // Worked out anew in each round, so the timeout limits the whole call and not each single
        // wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            writer_seen = true;
            out.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 && writer_seen) {
            ::close(fd);
            return out;
        }
    }
    ::close(fd);
    return std::nullopt;
}

TEST_F(SpotsNewsDriverTest, XdgOpenGetsOneArgumentAndIsNotWaitedFor) {
    // The stand-in writes its arguments, each ended by a NUL, into a FIFO: it blocks there until
    // the test reads, so an answer that arrives first shows the command did not wait for it.
    const fs::path bin = tmp / "bin";
    const fs::path argv_fifo = tmp / "argv";
    fs::create_directories(bin);
    // printf repeats its format for each argument, so two arguments would leave two NULs and fail
    // the comparison. It has to be the shell's builtin, as PATH will hold nothing but this script.
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$VL_ARGV\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    ASSERT_EQ(::mkfifo(argv_fifo.c_str(), 0600), 0);
    // Space, quote and `$(...)` would be split or expanded if the path went through a shell. The
    // prefs are written again because the folder they named has been renamed.
    const fs::path odd_game = tmp / "my game's $(folder)";
    fs::rename(game, odd_game);
    Prefs prefs;
    prefs.gameDir = odd_game.string();
    prefs.installId = kInstallId;
    ASSERT_TRUE(write_prefs(prefs, tmp / "data" / "prefs.json").has_value());

    auto driver = start({{"PATH", bin.string()}, {"VL_ARGV", argv_fifo.string()}});
    // A shell would expand `${IFS}` to white space and run `touch pwned`. The file that would
    // leave behind is looked for at the end.
    const std::string url = "https://veskaroth.example/shop?a=$(touch${IFS}pwned)&b='c';d";
    EXPECT_EQ(driver->call(1, "open", json{{"what", "url"}, {"url", url}}),
              json::parse(R"({"id":1,"ok":null})"));
    // The NUL is added as a one-character string, since appending the literal "\0" would add
    // nothing.
    EXPECT_EQ(read_fifo(argv_fifo, std::chrono::seconds(30)), url + std::string(1, '\0'));

    EXPECT_EQ(driver->call(2, "open", json{{"what", "game"}}), json::parse(R"({"id":2,"ok":null})"));
    EXPECT_EQ(read_fifo(argv_fifo, std::chrono::seconds(30)), odd_game.string() + std::string(1, '\0'));

    // A URL containing a space is refused with a bare error code.
    EXPECT_EQ(driver->call(3, "open", json{{"what", "url"}, {"url", "https://a.example/ b"}}),
              json::parse(R"({"id":3,"err":"other|"})"));
    EXPECT_EQ(driver->finish(), 0);
    EXPECT_FALSE(fs::exists(tmp / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// With an empty directory as PATH the program cannot be found. The driver does not wait for the
// opener to finish, yet a failure to start it still has to reach the answer, with the system's
// text for the error.
TEST_F(SpotsNewsDriverTest, AMissingXdgOpenIsTheOpenersError) {
    fs::create_directories(tmp / "empty");
    auto driver = start({{"PATH", (tmp / "empty").string()}});
    EXPECT_EQ(driver->call(1, "open", json{{"what", "url"}, {"url", "https://a.example/"}}),
              json::parse(R"({"id":1,"err":"other|cannot start xdg-open: No such file or directory"})"));
    EXPECT_EQ(driver->finish(), 0);
}

} // namespace
} // namespace vl
