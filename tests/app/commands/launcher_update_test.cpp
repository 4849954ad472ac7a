// The self-update command against the test HTTPS service, with a key pair made at run time and a
// temporary file standing for the running executable.

#include "app/commands/launcher_update.hpp"
#include "app/crashes/crash_report.hpp"
#include "tests/app/commands/command_fixture.hpp"
#include "tests/support/minisign_keys.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using std::chrono_literals::operator""min;
using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

class LauncherUpdate : public test::CommandFixture {
protected:
    void SetUp() override {
        settings.update_public_key = keys.public_setting();
        CommandFixture::SetUp();
        write_file(exe, "the running launcher");
        fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        ctx->self_update.executable = exe;
        ctx->self_update.restart = [this](const fs::path& path) {
            restarted_into = path;
            return Error::message("restarted");
        };
        write_file(tmp / "package", package);
    }

    // A manifest of `version` with the package at /dl/launcher signed by `signature_text`.
    std::string manifest(const std::string& version, const std::string& signature_text) {
        const json manifest = {
            {"version", version},
            {"notes", "Better."},
            {"pub_date", "2025-01-31T12:00:00Z"},
            {"platforms",
             {{"linux-x86_64",
               {{"url", server.url("/dl/launcher")}, {"signature", base64_encode(signature_text)}}},
              {"linux-aarch64", {{"url", server.url("/dl/other")}, {"signature", ""}}}}}};
        return manifest.dump();
    }

    // Publishes that manifest.
    void publish(const std::string& version, const std::string& signature_text,
                 const std::string& path = "/patches/launcher/update.json") {
        serve_json(path, manifest(version, signature_text));
    }

    std::string signed_package(std::string_view comment = "timestamp:1 file:launcher") {
        return keys.sign(tmp / "package", comment);
    }

    std::vector<std::string> files_beside_exe() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(exe.parent_path())) names.push_back(e.path().filename());
        return names;
    }

    std::string log_text() { return fs::exists(state->log_path()) ? read_file(state->log_path()) : ""; }

    test::MinisignKeys keys;
    fs::path exe = tmp / "bin/veskaroth-launcher";
    std::string package = "the new launcher, version 0.1.41";
    std::optional<fs::path> restarted_into;
};

TEST_F(LauncherUpdate, TheChannelChoosesTheManifest) {
    publish("0.1.41", "", "/patches/launcher/update-test.json");
    publish("0.1.42", "", "/patches/launcher/update.json");
    const struct {
        const char* channel;
        const char* offered;
    } table[] = {{"test", "\"0.1.41\""}, {"Test", "\"0.1.42\""}, {"stable", "\"0.1.42\""}};
    for (const auto& row : table) {
        set_prefs_directly([&](Prefs& p) { p.channel = row.channel; });
        EXPECT_EQ(call("launcher_update", {{"install", false}}).text, row.offered) << row.channel;
    }
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header("User-Agent"), "veskaroth-launcher-updater");
}

TEST_F(LauncherUpdate, OnlyANewerVersionIsOffered) {
    const struct {
        const char* published;
        const char* answer;
    } table[] = {{"0.1.40", "null"},
                 {"0.1.39", "null"},
                 {"0.1.40-beta", "null"},
                 {"0.1.41", "\"0.1.41\""},
                 {"0.2.0", "\"0.2.0\""}};
    for (const auto& row : table) {
        publish(row.published, "");
        EXPECT_EQ(call("launcher_update", {{"install", false}}).text, row.answer) << row.published;
    }
    // Nothing offered: install true answers null, logs nothing and leaves the flag alone.
    publish("0.1.40", "");
    EXPECT_EQ(call("launcher_update", {{"install", true}}).text, "null");
    EXPECT_EQ(log_text(), "");
    EXPECT_FALSE(state->run_active.load());
}

TEST_F(LauncherUpdate, AManifestThatCannotBeUsedIsAnError) {
    const std::string sig = base64_encode("x");
    const struct {
        std::string body;
        const char* says;
    } table[] = {
        {"not json", "the update manifest cannot be read"},
        {R"({"version": "0.1.41", "version": "0.1.42", "platforms": {}})", "repeats the key"},
        {R"({"version": "0.1.41", "platforms": {}})", "no entry for linux-x86_64"},
        {R"({"version": "soon", "platforms": {}})", "not a semantic version"},
        {R"({"version": "0.1.41", "platforms": {"linux-x86_64": {"url": "http://127.0.0.1/x", "signature": ")" +
             sig + "\"}}}",
         "not offered by the service over https"},
        {R"({"version": "0.1.41", "platforms": {"linux-x86_64": {"url": "https://elsewhere.example/x", "signature": ")" +
             sig + "\"}}}",
         "not offered by the service over https"},
    };
    for (const auto& row : table) {
        serve_json("/patches/launcher/update.json", row.body);
        const auto answer = call("launcher_update", {{"install", true}});
        EXPECT_TRUE(answer.text.starts_with("other|")) << answer.text;
        EXPECT_NE(answer.text.find(row.says), std::string::npos) << answer.text;
    }
    server.serve_status("/patches/launcher/update.json", 404, "gone");
    EXPECT_EQ(call("launcher_update", {{"install", false}}).text,
              "other|the update manifest answered with status 404");
    // Only a 200 answer is the manifest, however usable its body.
    server.serve_status("/patches/launcher/update.json", 203, manifest("0.1.41", ""), "application/json");
    EXPECT_EQ(call("launcher_update", {{"install", false}}).text,
              "other|the update manifest answered with status 203");
    EXPECT_EQ(log_text(), "");
    EXPECT_EQ(read_file(exe), "the running launcher");
}

TEST_F(LauncherUpdate, InstallReplacesTheExecutableLogsReportsProgressAndRestarts) {
    server.serve_file("/dl/launcher", package);
    publish("0.1.41", signed_package());
    const auto answer = call("launcher_update", {{"install", true}});
    EXPECT_EQ(answer.text, "other|the update is installed but the launcher could not restart: restarted");
    EXPECT_EQ(restarted_into, exe);
    EXPECT_EQ(read_file(exe), package);
    // The new file takes the mode of the image this process runs, not what the path held.
    const fs::perms image = fs::status("/proc/self/exe").permissions();
    ASSERT_NE(image, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(fs::status(exe).permissions(), image);
    EXPECT_EQ(files_beside_exe(), std::vector<std::string>{"veskaroth-launcher"});
    EXPECT_FALSE(state->run_active.load());
    EXPECT_NE(log_text().find(" launcher update to 0.1.41\n"), std::string::npos);

    const auto events = sink.events_named("progress");
    ASSERT_FALSE(events.empty());
    std::uint64_t last = 0;
    for (const auto& e : events) {
        auto p = json::parse(e.payload);
        EXPECT_GT(p["done"].get<std::uint64_t>(), last);
        last = p["done"];
        p.erase("done");
        EXPECT_EQ(p, json({{"step", "launcher"},
                           {"name", "0.1.41"},
                           {"total", package.size()},
                           {"speed", 0},
                           {"index", 0},
                           {"count", 1}}));
    }
    EXPECT_EQ(events.back().payload,
              R"({"step":"launcher","name":"0.1.41","done":)" + std::to_string(package.size()) +
                  R"(,"total":)" + std::to_string(package.size()) + R"(,"speed":0,"index":0,"count":1})");
}

TEST_F(LauncherUpdate, WithoutAnnouncedLengthTheTotalIsZeroAndDoneGrows) {
    package.assign(3 << 20, 'p');
    write_file(tmp / "package", package);
    server.serve_ignoring_range("/dl/launcher", package);
    publish("0.1.41", signed_package());
    call("launcher_update", {{"install", true}});
    EXPECT_EQ(read_file(exe), package);
    const auto events = sink.events_named("progress");
    ASSERT_GT(events.size(), 1u);
    std::uint64_t last = 0;
    for (const auto& e : events) {
        const auto p = json::parse(e.payload);
        EXPECT_EQ(p["total"], 0);
        EXPECT_GT(p["done"].get<std::uint64_t>(), last);
        last = p["done"];
    }
    EXPECT_EQ(last, package.size());
}

TEST_F(LauncherUpdate, TamperedUpdatesAreRefusedAndTheOldExecutableStays) {
    const std::string good = signed_package("trusted words");
    std::string bad_signature = good;
    const size_t second = bad_signature.find('\n') + 1;
    const size_t end = bad_signature.find('\n', second);
    bad_signature[end - 3] = bad_signature[end - 3] == 'A' ? 'B' : 'A';
    std::string bad_comment = good;
    bad_comment.replace(bad_comment.find("trusted words"), 13, "trusted wordz");
    const test::MinisignKeys other;
    const struct {
        const char* what;
        std::string served;
        std::string signature;
    } table[] = {
        {"a package byte", "the new launcher, version 0.1.4!", good},
        {"the signature", package, bad_signature},
        {"the trusted comment", package, bad_comment},
        {"the key id", package, other.sign(tmp / "package", "trusted words")},
    };
    for (const auto& row : table) {
        server.serve_file("/dl/launcher", row.served);
        publish("0.1.41", row.signature);
        const auto answer = call("launcher_update", {{"install", true}});
        EXPECT_TRUE(answer.text.starts_with("other|")) << row.what << ": " << answer.text;
        EXPECT_EQ(read_file(exe), "the running launcher") << row.what;
        EXPECT_EQ(files_beside_exe(), std::vector<std::string>{"veskaroth-launcher"}) << row.what;
        EXPECT_FALSE(state->run_active.load()) << row.what;
        EXPECT_FALSE(restarted_into) << row.what;
    }
}

TEST_F(LauncherUpdate, AnotherRunHoldsTheFlag) {
    server.serve_file("/dl/launcher", package);
    publish("0.1.41", signed_package());
    state->run_active = true;
    EXPECT_EQ(call("launcher_update", {{"install", true}}).text, "busy|");
    EXPECT_TRUE(state->run_active.load());
    EXPECT_EQ(server.hits("/patches/launcher/update.json"), 1u);
    EXPECT_EQ(server.hits("/dl/launcher"), 0u);
    EXPECT_EQ(log_text(), "");
    // A check never takes the flag.
    EXPECT_EQ(call("launcher_update", {{"install", false}}).text, "\"0.1.41\"");
}

TEST_F(LauncherUpdate, OnlyARegularFileAtTheExecutablesPathIsReplaced) {
    // A link there (to a file of mode 0644, which would have become the launcher's mode), a folder,
    // a FIFO: refused before anything is downloaded, and left as they are.
    server.serve_file("/dl/launcher", package);
    publish("0.1.41", signed_package());
    write_file(tmp / "elsewhere", "another file");
    fs::permissions(tmp / "elsewhere", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                           fs::perms::others_read);
    const std::function<void()> make[] = {
        [&] { fs::create_symlink(tmp / "elsewhere", exe); },
        [&] { fs::create_directory(exe); },
        [&] { ASSERT_EQ(::mkfifo(exe.c_str(), 0700), 0); },
    };
    for (const auto& place : make) {
        fs::remove(exe);
        place();
        const auto type = fs::symlink_status(exe).type();
        const auto answer = call("launcher_update", {{"install", true}});
        EXPECT_EQ(answer.text, "other|cannot install the update: " + exe.string() + " is not a regular file");
        EXPECT_EQ(fs::symlink_status(exe).type(), type);
        EXPECT_EQ(files_beside_exe(), std::vector<std::string>{"veskaroth-launcher"});
        EXPECT_FALSE(state->run_active.load());
        EXPECT_FALSE(restarted_into);
    }
    EXPECT_EQ(read_file(tmp / "elsewhere"), "another file");
    EXPECT_EQ(server.hits("/dl/launcher"), 0u);
}

TEST_F(LauncherUpdate, APackageOverTheLimitIsRefusedAsItArrives) {
    // A signed package that would install but for its size: announced, not announced, and endless.
    ctx->self_update.download.package_limit = 1 << 20;
    package.assign(4 << 20, 'p');
    write_file(tmp / "package", package);
    const std::string signature = signed_package();
    const std::function<void()> serve[] = {
        [&] { server.serve_file("/dl/launcher", package); },
        [&] { server.serve_ignoring_range("/dl/launcher", package); },
        [&] { server.serve_endless("/dl/launcher", std::string(64 << 10, 'e')); },
    };
    for (std::size_t i = 0; i < std::size(serve); ++i) {
        serve[i]();
        publish("0.1.41", signature);
        const std::size_t earlier = sink.events_named("progress").size();
        EXPECT_EQ(call("launcher_update", {{"install", true}}).text,
                  "other|the update package is larger than 1048576 bytes")
            << i;
        // Nothing beyond the limit was taken; an announced size stops it before the first byte.
        auto events = sink.events_named("progress");
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(earlier));
        if (i == 0) {
            EXPECT_TRUE(events.empty());
        }
        for (const auto& e : events) EXPECT_LE(json::parse(e.payload)["done"].get<std::uint64_t>(), 1u << 20) << i;
        EXPECT_EQ(read_file(exe), "the running launcher") << i;
        EXPECT_EQ(files_beside_exe(), std::vector<std::string>{"veskaroth-launcher"}) << i;
        EXPECT_FALSE(state->run_active.load()) << i;
    }
}

// Only a 200 answer's body is the package, and any other is refused at its status line: not a
// byte of its body is read (every piece read would send a progress event), even where a later
// check would still refuse it. The body is a correctly signed package: only the status tells it
// apart.
TEST_F(LauncherUpdate, ANon200AnswerIsRefusedBeforeItsBodyIsRead) {
    const std::string signature = signed_package();
    for (const int status : {203, 404, 500}) {
        SCOPED_TRACE(status);
        server.serve_status("/dl/launcher", status, package, "application/octet-stream");
        publish("0.1.41", signature);
        const std::size_t before = sink.events_named("progress").size();
        EXPECT_EQ(call("launcher_update", {{"install", true}}).text,
                  "other|the update package answered with status " + std::to_string(status));
        EXPECT_EQ(sink.events_named("progress").size(), before);
        EXPECT_EQ(read_file(exe), "the running launcher");
        EXPECT_EQ(files_beside_exe(), std::vector<std::string>{"veskaroth-launcher"});
        EXPECT_FALSE(restarted_into);
        EXPECT_FALSE(state->run_active.load());
    }
}

TEST_F(LauncherUpdate, PackagesLeftByAnInterruptedUpdateAreRemovedAtTheNext) {
    for (const char* name : {".veskaroth-launcher.update-Ab12Cd", ".veskaroth-launcher.update-zzzzzz",
                             ".veskaroth-launcher.update-long-name", ".other.update-Ab12Cd", "notes.txt"})
        write_file(exe.parent_path() / name, "left over");
    fs::create_directory(exe.parent_path() / ".veskaroth-launcher.update-folder");
    server.serve_status("/dl/launcher", 404, "gone");
    publish("0.1.41", signed_package());
    // Removed as the download starts, whatever comes of it.
    EXPECT_EQ(call("launcher_update", {{"install", true}}).text, "other|the update package answered with status 404");
    auto names = files_beside_exe();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".other.update-Ab12Cd", ".veskaroth-launcher.update-folder",
                                               ".veskaroth-launcher.update-long-name", "notes.txt",
                                               "veskaroth-launcher"}));
}

TEST_F(LauncherUpdate, AStalledDownloadEndsAndLeavesThePoolToOtherCommands) {
    ctx->self_update.download.stall_timeout = 1s;
    server.serve_slowly("/dl/launcher", package, 4, 10min);
    publish("0.1.41", signed_package());
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto update = promise->get_future();
    dispatch_command(*ctx, "launcher_update", {{"install", true}},
                     [promise](CommandAnswer a) { promise->set_value(std::move(a)); });
    ASSERT_TRUE(sink.wait_for("progress", 1, 30s));
    // The download stalls now; other commands are answered meanwhile, and a run is refused while
    // the installation holds the run flag.
    EXPECT_TRUE(call("status", {{"refresh", false}}).ok);
    EXPECT_EQ(call("play", {{"launch", true}}).text, "busy|");
    EXPECT_TRUE(state->run_active.load());
    EXPECT_EQ(update.wait_for(0s), std::future_status::timeout);
    ASSERT_EQ(update.wait_for(30s), std::future_status::ready);
    const auto answer = update.get();
    EXPECT_TRUE(answer.text.starts_with("other|the update download failed")) << answer.text;
    EXPECT_FALSE(state->run_active.load());
    EXPECT_EQ(read_file(exe), "the running launcher");
}

// The program sets no limits of its own on the package's download (its context is built as this
// fixture's is): the default ones hold the floor below which a trickle ends, 8 KiB/s for two
// minutes on end, beside the 30 s without a byte and the 256 MiB ceiling.
TEST_F(LauncherUpdate, TheProgramsDefaultLimitsHoldTheFloorForATrickle) {
    const UpdateDownloadLimits& limits = ctx->self_update.download;
    EXPECT_EQ(limits.low_speed.bytes_per_second, 8 * 1024);
    EXPECT_EQ(limits.low_speed.window, 2min);
    EXPECT_EQ(limits.stall_timeout, 30s);
    EXPECT_EQ(limits.package_limit, 256u << 20);
}

// A package that trickles in below the floor ends the installation in bounded time, though a
// byte arrives every few milliseconds: the launcher stays usable and the update stays offered. One
// above the floor installs, however much longer than the window it takes.
TEST_F(LauncherUpdate, ATricklingPackageEndsAndOneAboveTheFloorInstalls) {
    ctx->self_update.download.low_speed = {1000, 3s};
    package = std::string(30'000, 'p');
    write_file(tmp / "package", package);
    publish("0.1.41", signed_package());

    server.serve_slowly("/dl/launcher", package, 50, 100ms); // 500 bytes/s: a minute for all of it
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto update = promise->get_future();
    dispatch_command(*ctx, "launcher_update", {{"install", true}},
                     [promise](CommandAnswer a) { promise->set_value(std::move(a)); });
    ASSERT_EQ(update.wait_for(30s), std::future_status::ready);
    const auto answer = update.get();
    EXPECT_TRUE(answer.text.starts_with("other|the update download failed: ")) << answer.text;
    EXPECT_NE(answer.text.find("too slow"), std::string::npos) << answer.text;
    EXPECT_FALSE(state->run_active.load());
    EXPECT_EQ(read_file(exe), "the running launcher");
    EXPECT_EQ(files_beside_exe(), std::vector<std::string>{"veskaroth-launcher"});
    EXPECT_EQ(call("play", {{"launch", false}}).text, "noGame|");
    EXPECT_EQ(call("launcher_update", {{"install", false}}).text, "\"0.1.41\"");

    server.serve_slowly("/dl/launcher", package, 600, 100ms); // 6 kB/s, about 5 s
    EXPECT_EQ(call("launcher_update", {{"install", true}}).text,
              "other|the update is installed but the launcher could not restart: restarted");
    EXPECT_EQ(read_file(exe), package);
}

} // namespace
} // namespace vl

namespace vl {
namespace {

// A copy installed from the package (the mark beside its prefix) is left to the package manager:
// refused before any request, for a check as for an installation. Without the mark the same copy
// updates as any copy the player owns.
TEST_F(LauncherUpdate, APackagedCopyIsRefusedBeforeAnyRequestAndAnOwnedCopyUpdates) {
    server.serve_file("/dl/launcher", package);
    publish("0.1.41", signed_package());
    write_file(tmp / "share/veskaroth-launcher/packaged", "installed from the package\n");
    for (const bool install : {false, true}) {
        EXPECT_EQ(
            call("launcher_update", {{"install", install}}).text,
            "other|this launcher was installed from a package: the system's package manager updates it");
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(read_file(exe), "the running launcher");
    EXPECT_EQ(log_text(), "");
    EXPECT_FALSE(state->run_active.load());
    EXPECT_FALSE(restarted_into);

    fs::remove_all(tmp / "share");
    EXPECT_EQ(call("launcher_update", {{"install", true}}).text,
              "other|the update is installed but the launcher could not restart: restarted");
    EXPECT_EQ(read_file(exe), package);
    EXPECT_EQ(restarted_into, exe);
}

} // namespace
} // namespace vl
