// The real window under Xvfb: shell_probe shows the probe page through the shell and prints what
// the page saw; the launcher itself for the start-up paths.

#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <set>

namespace vl::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A page load under Xvfb with software rendering takes a few seconds on a busy machine.
constexpr auto page_timeout = 60s;

class WindowTest : public ::testing::Test {
protected:
    TempDir dir;
    ShellHome home{dir.path()};

    std::unique_ptr<ChildProcess> probe(const std::string& scenario, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {VL_SHELL_PROBE, scenario};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(argv, home.env);
    }

    // The page's report, or a failed test.
    json report_of(ChildProcess& child) {
        auto line = child.line_starting("REPORT ", page_timeout);
        if (!line) {
            ADD_FAILURE() << "no report; stderr:\n" << child.error_output();
            return json::object();
        }
        return json::parse(*line);
    }
};

// The timed tests run alone (RUN_SERIAL): their deadlines are about the launcher, not the load.
using TimedWindowTest = WindowTest;

TEST_F(WindowTest, WindowHasTitleSizeAndMinimumHints) {
    auto child = probe("probe");
    const json report = report_of(*child);
    const json& native = report["native"];
    EXPECT_EQ(native["title"], "Veskaroth");
    EXPECT_EQ(native["width"], 1180);
    EXPECT_EQ(native["height"], 720);
    EXPECT_EQ(native["minWidth"], 1000);
    EXPECT_EQ(native["minHeight"], 640);
    // The page draws its own title bar.
    EXPECT_EQ(native["decorated"], false);
    EXPECT_EQ(child->wait(10s), 0);
}

TEST_F(WindowTest, PageLoadsEveryStoredAssetWithoutPolicyViolation) {
    auto child = probe("probe");
    const json page = report_of(*child)["page"];
    EXPECT_EQ(page["title"], "Veskaroth probe");
    // The style sheet applied, so its Content-Type reached WebKit.
    EXPECT_EQ(page["background"], "rgb(5, 8, 16)");
    EXPECT_EQ(page["image"], 3);
    EXPECT_EQ(page["inlineImage"], 1);
    EXPECT_EQ(page["data"], (json{{"ok", true}, {"value", {{"from", "stored assets"}}}}));
    EXPECT_EQ(page["missing"], 404);
    EXPECT_EQ(page["violations"], json::array());
    // The page picks its non-macOS layout from the user agent.
    EXPECT_EQ(page["userAgent"].get<std::string>().find("Mac OS X"), std::string::npos);
    EXPECT_EQ(child->wait(10s), 0);
}

TEST_F(WindowTest, RemoteImageFetchAndStyleAreBlockedByThePolicy) {
    auto child = probe("blocked");
    const json page = report_of(*child)["page"];
    EXPECT_EQ(page["image"], "blocked");
    EXPECT_EQ(page["fetched"]["ok"], false);
    EXPECT_EQ(page["style"], "blocked");
    std::set<std::string> directives;
    for (const auto& v : page["violations"]) {
        EXPECT_EQ(v["uri"].get<std::string>().rfind("https://blocked.example", 0), 0u) << v;
        directives.insert(v["directive"].get<std::string>());
    }
    EXPECT_EQ(directives, (std::set<std::string>{"img-src", "connect-src", "style-src-elem"}));
    EXPECT_EQ(child->wait(10s), 0);
}

TEST_F(WindowTest, FileNavigationLinksAndWindowOpenAreRefused) {
    auto child = probe("navigation");
    const json page = report_of(*child)["page"];
    EXPECT_EQ(page["opened"], nullptr);
    EXPECT_EQ(page["href"], "app://localhost/index.html");
    EXPECT_EQ(child->wait(10s), 0);
}

TEST_F(WindowTest, ThousandProgressEventsArriveBeforeTheReplyInOrder) {
    auto child = probe("events");
    const json page = report_of(*child)["page"];
    EXPECT_EQ(page["answer"], 1000);
    EXPECT_EQ(page["atAnswer"], 1000);
    EXPECT_EQ(page["ordered"], true);
    EXPECT_EQ(child->wait(10s), 0);
}

TEST_F(WindowTest, UnknownCommandRejectsWithTheExactText) {
    auto child = probe("unknown");
    const json page = report_of(*child)["page"];
    EXPECT_EQ(page,
              (json{{"ok", false}, {"error", "Command Status not found"}, {"violations", json::array()}}));
    EXPECT_EQ(child->wait(10s), 0);
}

TEST_F(WindowTest, LocalStorageSurvivesARestart) {
    {
        auto first = probe("storage");
        EXPECT_EQ(report_of(*first)["page"]["before"], nullptr);
        EXPECT_EQ(first->wait(10s), 0);
    }
    auto second = probe("storage");
    EXPECT_EQ(report_of(*second)["page"]["before"], "notice-7");
    EXPECT_EQ(second->wait(10s), 0);
}

TEST_F(TimedWindowTest, SecondStartHandsOverExitsZeroAndFocusesTheFirst) {
    auto first = probe("ready");
    report_of(*first);
    const auto started = std::chrono::steady_clock::now();
    auto second = probe("ready", {"/some/path", "veskaroth://link"});
    EXPECT_EQ(second->wait(3s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(second->output(), "");
    EXPECT_EQ(second->error_output(), "");
    EXPECT_TRUE(first->line_starting("FOCUSED", 10s)) << first->error_output();
}

TEST_F(WindowTest, SetupFailurePrintsTheErrorAndExitsNonZero) {
    auto child = probe("setup-fails");
    const auto status = child->wait(page_timeout);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_NE(child->error_output().find("Failed to setup app: no data folder\n"), std::string::npos)
        << child->error_output();
    EXPECT_EQ(child->output().find("REPORT"), std::string::npos);
}

TEST_F(TimedWindowTest, ClosingWithBusyThreadsExitsZeroAtOnce) {
    auto child = probe("busy");
    report_of(*child);
    // The page closes the window right after its report is answered.
    EXPECT_EQ(child->wait(2s), 0) << child->error_output();
}

TEST_F(TimedWindowTest, LauncherShowsItsStoredPageAndRefusesASecondCopy) {
    ChildProcess first({VL_LAUNCHER}, home.env);
    // The launcher is listening once its socket exists; the second start must find it.
    const auto socket = dir.path() / "runtime" / "example_veskaroth_launcher_si.sock";
    for (int i = 0; i < 600 && !std::filesystem::exists(socket); ++i) {
        ASSERT_FALSE(first.wait(100ms)) << first.error_output();
    }
    ChildProcess second({VL_LAUNCHER}, home.env);
    EXPECT_EQ(second.wait(3s), 0);
    EXPECT_FALSE(first.wait(0ms));
}

TEST_F(WindowTest, LauncherWithoutDataFolderFailsItsSetup) {
    auto env = home.env;
    env["XDG_DATA_HOME"] = "";
    env["HOME"] = "";
    ChildProcess child({VL_LAUNCHER}, env);
    const auto status = child.wait(page_timeout);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_EQ(child.error_output().rfind("Failed to setup app: ", 0), 0u) << child.error_output();
}

TEST_F(WindowTest, LauncherWithoutDisplayCannotStart) {
    auto env = home.env;
    env["DISPLAY"] = ":9999";
    env["WAYLAND_DISPLAY"] = "";
    ChildProcess child({VL_LAUNCHER}, env);
    const auto status = child.wait(page_timeout);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_EQ(child.error_output().rfind("the launcher could not start: ", 0), 0u) << child.error_output();
}

} // namespace
} // namespace vl::test
