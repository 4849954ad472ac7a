/*
 * Runs the crash report task from the scan to the record, with real files in a temporary game
 * folder and an HTTPS server that takes the uploads. The fixture loads the launcher's state and
 * fills in the preferences; each test then places reports of chosen ages, calls run() and looks at
 * the requests, the events, the log and crashes.json. That record decides what a later run still
 * sends: a report gets its number once it is uploaded, 0 if it belongs to another service, and no
 * entry if the upload failed. Requests and events pile up over a test, so counts after a second
 * run include the first.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "app/crashes/crash_report.hpp"
#include "app/crashes/crash_task.hpp"
#include "app/runtime/recording_sink.hpp"
#include "app/runtime/runtime.hpp"
#include "app/state/app_state.hpp"
#include "synth/pe_builder.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

using std::chrono_literals::operator""h;
using std::chrono_literals::operator""s;
using test::read_file;
using test::write_file;

constexpr const char* kCrashes = "/api/launcher/crashes";
using test::kInstallId;

class CrashTask : public ::testing::Test {
protected:
    void SetUp() override {
        load_state(server.settings());
        ASSERT_TRUE(update_prefs(*state, [&](Prefs& p) -> Result<void> {
            p.gameDir = game.string();
            p.installId = kInstallId;
            p.language = "fr";
            // Differs from signedInAs on purpose: the uploaded body has to carry "Jane", so the
            // name signed in wins over the stored one.
            p.accountName = "OldName";
            p.signedInAs = "Jane";
            p.realm = "glaswynde";
            return {};
        }));
        std::filesystem::create_directories(errors);
        answer_with_ids();
    }

    // The state as the launcher loads it with `settings`; the preferences come from prefs.json.
    void load_state(const Settings& settings) {
        auto loaded = AppState::load(StateFolders{home / "data", home / "logs"}, settings);
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        state = std::move(*loaded);
    }

    // Each upload gets the next number from 1001 on.
    void answer_with_ids() {
        server.post(kCrashes, [this](const test::LoggedRequest&, test::Response& res) {
            res.set_content(R"({"id":)" + std::to_string(++next_id) + "}", "application/json");
        });
    }
    // A crash report file whose modification time is `age` before now.
    void crash(const std::string& name, const std::string& text, std::chrono::seconds age) {
        write_file(errors / name, text);
        // The age has to be set after the writing, which would renew the modification time.
        set_age(errors / name, age);
    }
    void set_age(const std::filesystem::path& path, std::chrono::seconds age) {
        const auto when = std::chrono::system_clock::to_time_t(now - age);
        const timespec times[2] = {{when, 0}, {when, 0}};
        // AT_SYMLINK_NOFOLLOW sets the time of a link itself and leaves its target alone.
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    std::vector<nlohmann::json> uploads() const {
        std::vector<nlohmann::json> out;
        // Takes in the requests the server answered with an error too, so failed uploads are
        // counted.
        for (const auto& r : server.requests())
            if (r.path == kCrashes) out.push_back(nlohmann::json::parse(r.body));
        return out;
    }
    std::vector<std::string> sent_events() const {
        std::vector<std::string> out;
        for (const auto& e : events.events_named("crash-sent")) out.push_back(e.payload);
        return out;
    }
    // The log without its time stamps.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> out;
        if (!std::filesystem::exists(state->log_path())) return out;
        const std::string text = read_file(state->log_path());
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            // The time stamp reaches up to the first space; the rest of the line is the message.
            out.push_back(line.substr(line.find(' ') + 1));
            at = end + 1;
        }
        return out;
    }
    std::string crashes_json() const { return read_file(state->data_file("crashes.json")); }
    // Passes the fixture's fixed time, so the age of a report does not depend on how long the test
    // takes.
    void run() { run_crash_reports(*state, events, "9.9.9", now); }

    test::TempDir home;
    std::filesystem::path game = home / "game";
    std::filesystem::path errors = game / "Errors";
    test::HttpsServer server;
    std::shared_ptr<AppState> state;
    RecordingSink events;
    // Atomic because the server's handler counts it up while the test runs. The first answer is
    // 1001, since it is raised before use.
    std::atomic<int> next_id{1000};
    // Cut to whole seconds, as set_age writes whole seconds only; ages then come out exact.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(
        std::chrono::seconds(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())));
};

TEST_F(CrashTask, ScansUploadsAndRecordsEndToEnd) {
    // This program file is the source of "largeAddressAware":true in the exact body below.
    synth::write_pe(game / "Wow.exe", {.characteristics = 0x0122});
    // Oldest first: a, then b and c at the same time (id order), then d, the non-service e, f.
    crash("a_error.txt", "SET realmList 127.0.0.1\nUser: jane\n", 5h);
    // Exactly at the limit, so this dump is sent; the one for c is a byte larger, so only its size
    // is reported.
    write_file(errors / "a_error.dmp", std::string(5'000'000, 'D'));
    crash("c_crash.txt", "Realm: glaswynde [PvP]\n", 4h);
    write_file(errors / "c_crash.dmp", std::string(5'000'001, 'D'));
    // Written after c but expected before it, so the order cannot come from the order of creation.
    // The line also shows that case, spaces around it and quotes do not matter when the realm list
    // is recognised.
    crash("b_crash.txt", "  set REALMLIST \"127.0.0.1\"  \r\n", 4h);
    // Holds what the body must not show: a computer name and a user name in a Windows and in a
    // Linux path. The two \xE9 bytes are not valid UTF-8, so each has to become a replacement
    // character.
    crash("d_error.txt",
          "Computer: DESK\r\nSET realmList 127.0.0.1\r\nC:\\Users\\jane\\WoW\\Wow.exe /home/jane/x\r\n"
          "\xE9t\xE9",
          3h);
    ASSERT_EQ(mkfifo((errors / "d_error.dmp").c_str(), 0600), 0); // no dump, and nothing waits on it
    crash("e_error.txt", "SET realmList logon.other.example\nRealm: Elsewhere\n", 2h);
    // Neither a FIFO nor a link named like a report is read, and an old report is no candidate.
    ASSERT_EQ(mkfifo((errors / "fifo_error.txt").c_str(), 0600), 0);
    // The text behind the link would qualify for sending if it were read, so a followed link would
    // show up as a fifth upload.
    write_file(home / "outside.txt", "SET realmList 127.0.0.1\nprivate\n");
    std::filesystem::create_symlink(home / "outside.txt", errors / "link_error.txt");
    crash("old_error.txt", "SET realmList 127.0.0.1\n", 8 * 24h);

    run();

    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0]["fileName"], "a_error");
    EXPECT_EQ(sent[1]["fileName"], "b_crash");
    EXPECT_EQ(sent[2]["fileName"], "c_crash");
    EXPECT_EQ(sent[3]["fileName"], "d_error");
    EXPECT_EQ(sent[0]["dumpSize"], 5'000'000u);
    EXPECT_EQ(sent[0]["dump"].get<std::string>(), base64_encode(std::string(5'000'000, 'D')));
    EXPECT_EQ(sent[0]["report"], "SET realmList 127.0.0.1\nUser: ***\n");
    EXPECT_EQ(sent[2]["dumpSize"], 5'000'001u);
    EXPECT_TRUE(sent[2]["dump"].is_null());
    // The exact body of one report.
    const auto requests = server.requests();
    // d is the newest report that gets sent, so the last request is its upload.
    EXPECT_EQ(
        requests.back().body,
        "{\"accountName\":\"Jane\",\"dump\":null,\"dumpSize\":null,\"emberlithVersion\":null,"
        "\"fileName\":\"d_error\",\"installId\":\"0123456789abcdef0123456789abcdef\",\"language\":\"fr\","
        "\"largeAddressAware\":true,\"launcherVersion\":\"9.9.9\",\"platform\":\"linux\","
        "\"realm\":\"Glaswynde\",\"report\":\"Computer: ***\\r\\nSET realmList 127.0.0.1\\r\\n"
        "C:\\\\Users\\\\***\\\\WoW\\\\Wow.exe /home/***/x\\r\\n\xEF\xBF\xBDt\xEF\xBF\xBD\"}");
    // e is recorded with 0 although it was never uploaded, so it counts as dealt with. The FIFO,
    // the link and the old report have no entry.
    EXPECT_EQ(crashes_json(), R"({"a_error":1001,"b_crash":1002,"c_crash":1003,"d_error":1004,"e_error":0})");
    EXPECT_EQ(sent_events(), (std::vector<std::string>{"1001", "1002", "1003", "1004"}));
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "crash report 1001 sent (a_error)", "crash report 1002 sent (b_crash)",
                               "crash report 1003 sent (c_crash)", "crash report 1004 sent (d_error)"}));
    EXPECT_FALSE(state->crash_scan_active);

    // A second run sends nothing again and keeps the record.
    run();
    EXPECT_EQ(uploads().size(), 4u);
    EXPECT_EQ(crashes_json(), R"({"a_error":1001,"b_crash":1002,"c_crash":1003,"d_error":1004,"e_error":0})");
}

TEST_F(CrashTask, StopsAtTheFirstFailedUploadAndRetriesLater) {
    for (const char* name : {"a_error.txt", "b_error.txt", "c_error.txt"})
        crash(name, "SET realmList 127.0.0.1\n", 1h);
    server.serve_status(kCrashes, 503, "<html>busy</html>", "text/html");
    run();
    // Three reports were waiting, but the first failure ended the run.
    EXPECT_EQ(uploads().size(), 1u);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"crash report a_error not sent: reportFailed"});
    EXPECT_TRUE(sent_events().empty());
    // The failed report is not recorded, and that is what makes the next run pick it up again.
    EXPECT_EQ(crashes_json(), "{}");
    EXPECT_FALSE(state->crash_scan_active);

    answer_with_ids();
    run();
    // The one failed request and three successful ones. The numbers still start at 1001, because
    // the error answer used none.
    EXPECT_EQ(uploads().size(), 4u);
    EXPECT_EQ(crashes_json(), R"({"a_error":1001,"b_error":1002,"c_error":1003})");
    EXPECT_EQ(sent_events().size(), 3u);
}

TEST_F(CrashTask, ReportCutAtItsLimitEndsInOneReplacement) {
    const std::string head = "SET realmList 127.0.0.1\n";
    // The first line has 24 bytes, so the padding is 1,399,975 long and both together end one byte
    // short of 1,400,000. The limit then falls between the two bytes of the last character.
    const std::string pad(1'400'000 - head.size() - 1, 'x');
    crash("a_error.txt", head + pad + "\xC3\xA9 and more after the limit", 1h); // é cut in two
    run();
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["report"].get<std::string>(), head + pad + "\xEF\xBF\xBD");
}

TEST_F(CrashTask, OfflineIsLoggedWithItsCode) {
    crash("a_error.txt", "Realm: Veskaroth\n", 1h);
    Settings offline = server.settings();
    // A local port where no server is expected to listen, so the connection itself fails, unlike
    // the 503 answer in the test above.
    offline.service_origin = "https://127.0.0.1:1";
    load_state(offline);
    run();
    EXPECT_EQ(log_lines(), std::vector<std::string>{"crash report a_error not sent: offline"});
    EXPECT_EQ(crashes_json(), "{}");
}

TEST_F(CrashTask, RecordKeepsOnlyCurrentCandidates) {
    crash("b_error.txt", "SET realmList 127.0.0.1\n", 1h);
    // a_error has no file any more and has to drop out. b_error is known already, so it is not
    // sent and keeps its 9.
    write_file(state->data_file("crashes.json"), R"( {"a_error": 7, "b_error": 9} )");
    run();
    EXPECT_TRUE(uploads().empty());
    EXPECT_EQ(crashes_json(), R"({"b_error":9})");

    // Valid JSON, but a list where an object belongs. The run has to get past it and write a fresh
    // record.
    write_file(state->data_file("crashes.json"), "[1,2]");
    std::filesystem::remove(errors / "b_error.txt");
    run();
    EXPECT_EQ(crashes_json(), "{}");
}

TEST_F(CrashTask, ChosenRealmMissingFromTheFeedAndNoLanguageOrAccount) {
    ASSERT_TRUE(update_prefs(*state, [](Prefs& p) -> Result<void> {
        p.realm = "nowhere";
        p.language.reset();
        p.signedInAs.reset();
        p.accountName.reset();
        return {};
    }));
    crash("a_error.txt", "SET realmList 127.0.0.1\n", 1h);
    run();
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0]["realm"].is_null());
    // A missing language goes out as an empty string, while the unknown realm and account are
    // null.
    EXPECT_EQ(sent[0]["language"], "");
    EXPECT_TRUE(sent[0]["accountName"].is_null());
    EXPECT_TRUE(sent[0]["largeAddressAware"].is_null()); // no Wow.exe
}

// The first round has a FIFO with no writer, where an ordinary open for reading would block. The
// second has one with a whole program waiting in it, where a read would succeed. Both have to
// report the value as unknown.
TEST_F(CrashTask, AFifoInPlaceOfTheGameProgramHoldsNothing) {
    for (const bool writer : {false, true}) {
        // The second round needs a new FIFO, and mkfifo fails if the path exists.
        std::filesystem::remove(game / "Wow.exe");
        ASSERT_EQ(mkfifo((game / "Wow.exe").c_str(), 0600), 0);
        // A writer that already wrote a whole 32-bit program: a read would get it at once, so only
        // the file's type keeps the task from reporting what a FIFO said.
        const int other = writer ? ::open((game / "Wow.exe").c_str(), O_RDWR | O_NONBLOCK) : -1;
        if (writer) {
            // Longer than the 4096 bytes the task reads, so the read ends full, without waiting.
            const std::string pe = synth::build_pe({.characteristics = 0x0122, .pad_to = 8192});
            ASSERT_EQ(::write(other, pe.data(), pe.size()), static_cast<ssize_t>(pe.size()));
        }
        // Without this the second round would find a_error recorded by the first and send nothing.
        std::filesystem::remove(state->data_file("crashes.json"));
        crash("a_error.txt", "SET realmList 127.0.0.1\n", 1h);
        const std::size_t before = uploads().size();
        // Runs on a thread of its own so that the wait can end after 30 seconds instead of hanging
        // the whole test program.
        auto finished = std::async(std::launch::async, [this] { run(); });
        if (finished.wait_for(30s) != std::future_status::ready) {
            // Release the reader stuck on the FIFO so the test can end, then fail.
            const int fd = ::open((game / "Wow.exe").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            finished.wait();
            FAIL() << "the run waited on a FIFO";
        }
        if (other >= 0) ::close(other);
        const auto sent = uploads();
        // Uploads from the first round are still in the list, so the count is relative.
        ASSERT_EQ(sent.size(), before + 1) << writer;
        EXPECT_TRUE(sent.back()["largeAddressAware"].is_null()) << writer;
        EXPECT_FALSE(state->crash_scan_active);
    }
}

TEST_F(CrashTask, TheScanFlag) {
    crash("a_error.txt", "SET realmList 127.0.0.1\n", 1h);
    // Another run holds the flag: this one ends at once and leaves it set.
    state->crash_scan_active = true;
    run();
    EXPECT_TRUE(state->crash_scan_active);
    EXPECT_TRUE(uploads().empty());
    // The run that found the flag taken did not even write an empty record.
    EXPECT_FALSE(std::filesystem::exists(state->data_file("crashes.json")));

    // Cleared by hand, since the run above rightly left it set.
    state->crash_scan_active = false;
    ASSERT_TRUE(update_prefs(*state, [](Prefs& p) -> Result<void> {
        p.sendCrashes = false;
        return {};
    }));
    run();
    EXPECT_FALSE(state->crash_scan_active);
    EXPECT_TRUE(uploads().empty());

    ASSERT_TRUE(update_prefs(*state, [](Prefs& p) -> Result<void> {
        // Sending is switched on again, so the missing game folder is the only thing that stops
        // this run.
        p.sendCrashes = true;
        p.gameDir.reset();
        return {};
    }));
    run();
    EXPECT_FALSE(state->crash_scan_active);
    EXPECT_TRUE(uploads().empty());
}

TEST_F(CrashTask, StartedAfterItsDelayOnTheRuntime) {
    crash("a_error.txt", "SET realmList 127.0.0.1\n", 1h);
    Runtime runtime(2);
    // Taken before the task is started, so the measured time cannot come out shorter than the real
    // delay.
    const auto started = std::chrono::steady_clock::now();
    send_crash_reports(runtime, state, events, "9.9.9", 1s);
    ASSERT_TRUE(events.wait_for("crash-sent", 1, 30s));
    EXPECT_GE(events.events_named("crash-sent")[0].at - started, 1s);
    EXPECT_EQ(uploads().size(), 1u);
}

} // namespace
} // namespace vl
