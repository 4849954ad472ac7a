// The real window under Xvfb: shell_probe shows the probe page through the shell and prints what
// the page saw; the launcher itself for the start-up paths.

#include "app/shell/window_icon.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/process_tree.hpp"
#include "tests/support/temp_dir.hpp"

#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <numeric>
#include <set>
#include <tuple>
#include <vector>

namespace vl::test {
namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;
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

// The page draws the title bar, and the window is still a desktop window: GTK's own frame with
// shadow and resize edges (the probe stands in for a compositing window manager), no system title
// bar, resizable with a minimum size and no maximum, and the compiled-in 32 x 32 icon.
TEST_F(WindowTest, WindowIsAResizableFramedWindowWithItsIcon) {
    auto child = probe("probe");
    const json native = report_of(*child)["native"];
    EXPECT_EQ(native["title"], "Veskaroth");
    EXPECT_EQ(std::tuple(native["width"], native["height"]), std::tuple(1180, 720));
    // The page keeps the whole window.
    EXPECT_EQ(std::tuple(native["viewWidth"], native["viewHeight"]), std::tuple(1180, 720));
    EXPECT_EQ(std::tuple(native["minWidth"], native["minHeight"]), std::tuple(1000, 640));
    EXPECT_EQ(native["maxSize"], false);
    EXPECT_EQ(native["resizable"], true);
    EXPECT_EQ(native["csd"], true);
    EXPECT_EQ(native["systemDecorations"], 0);
    ASSERT_EQ(native["frameExtents"].size(), 4u) << native;
    for (const auto& side : native["frameExtents"]) {
        EXPECT_GT(side.get<int>(), 0) << native["frameExtents"];
    }
    const auto pixels = shell::window_icon_rgba();
    const std::size_t centre = (16 * 32 + 16) * 4;
    const unsigned long argb = (static_cast<unsigned long>(pixels[centre + 3]) << 24) |
                               (static_cast<unsigned long>(pixels[centre]) << 16) |
                               (static_cast<unsigned long>(pixels[centre + 1]) << 8) | pixels[centre + 2];
    EXPECT_EQ(native["icon"], (json{{"width", 32}, {"height", 32}, {"pixels", 1024}, {"centre", argb}}));
    EXPECT_EQ(child->wait(10s), 0);
    // The socket goes with the launcher, so the next start finds no stale one.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "runtime" / "example_veskaroth_launcher_si.sock"));
}

// As on a title bar, a double press on the page's drag region asks the window manager to maximise
// the window; a single press asks nothing.
TEST_F(WindowTest, DoublePressOnTheDragRegionMaximizes) {
    auto child = probe("maximize");
    const json requests = report_of(*child)["native"]["maximizeRequests"];
    json maximize = json::array();
    for (const auto& r : requests) {
        if (r["states"].dump().find("MAXIMIZED") != std::string::npos) {
            maximize.push_back(r);
        }
    }
    EXPECT_EQ(
        maximize,
        (json{{{"action", 1}, {"states", {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}}}}))
        << requests;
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
    // A name the page must percent-encode is still served.
    EXPECT_EQ(page["encodedName"], (json{{"ok", true}, {"value", "encoded name"}}));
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

// A worker answers a call and then emits "game": the page sees the answer (and what it chained on
// it) before the event, every time.
TEST_F(WindowTest, AnswerThenEventArriveInThatOrder) {
    auto child = probe("order");
    EXPECT_EQ(report_of(*child)["page"]["wrong"], 0);
    EXPECT_EQ(child->wait(10s), 0);
}

// Calls made at once reach the native side in the order the page made them, each answered.
TEST_F(WindowTest, CallsArriveInTheOrderThePageMadeThem) {
    auto child = probe("calls");
    const json report = report_of(*child);
    EXPECT_EQ(report["page"]["answered"], true);
    std::vector<int> made(200);
    std::iota(made.begin(), made.end(), 0);
    EXPECT_EQ(report["native"]["counted"].get<std::vector<int>>(), made);
    EXPECT_EQ(child->wait(10s), 0);
}

// The page's calls make WebKit build no JavaScript context in the launcher's process: one built for
// a call holds the main thread, and every call behind it, for tens of milliseconds, at the first
// call and again after each quiet spell.
TEST_F(WindowTest, CallsBuildNoJavaScriptContextInTheLauncher) {
    auto child = probe("calls");
    EXPECT_EQ(report_of(*child)["native"]["jsContexts"], 0);
    EXPECT_EQ(child->wait(10s), 0);
}

TEST_F(WindowTest, AlertConfirmAndPromptShowNothing) {
    auto child = probe("dialogs");
    const json page = report_of(*child)["page"];
    EXPECT_EQ(page["confirmed"], false);
    EXPECT_EQ(page["prompted"], nullptr);
    EXPECT_EQ(child->wait(10s), 0);
}

TEST_F(WindowTest, PageReadsTheConfiguredOriginReadOnly) {
    home.env["VESKAROTH_ORIGIN"] = "https://veskaroth.test:8443";
    auto child = probe("origin");
    const json page = report_of(*child)["page"];
    EXPECT_EQ(page["before"], "https://veskaroth.test:8443");
    EXPECT_EQ(page["after"], "https://veskaroth.test:8443");
    EXPECT_EQ(page["refused"], true);
    EXPECT_EQ(page["language"], nullptr);
    EXPECT_EQ(child->wait(10s), 0);
}

TEST_F(WindowTest, PageReadsTheLanguageStoredAtStart) {
    auto child = probe("language");
    EXPECT_EQ(report_of(*child)["page"]["language"], "fr");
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

// A hand-over far beyond a pipe's or socket's buffer is read whole and still focuses the first.
TEST_F(TimedWindowTest, LongHandOverFocusesTheFirst) {
    auto first = probe("ready");
    report_of(*first);
    auto second = probe("ready", {std::string(100 * 1024, 'a'), std::string(100 * 1024, 'b')});
    EXPECT_EQ(second->wait(10s), 0);
    EXPECT_EQ(second->error_output(), "");
    EXPECT_TRUE(first->line_starting("FOCUSED", 10s)) << first->error_output();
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

// Thread creation reports its failure by throwing: start-up ends with the setup message, not abort.
TEST_F(WindowTest, SetupThatThrowsPrintsTheErrorAndExitsNonZero) {
    auto child = probe("setup-throws");
    const auto status = child->wait(page_timeout);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_NE(child->error_output().find("Failed to setup app: cannot start the game watcher"),
              std::string::npos)
        << child->error_output();
}

// The web processes among the program's descendants.
std::vector<pid_t> web_processes(pid_t root) {
    std::vector<pid_t> found;
    for (pid_t pid : process_tree(root)) {
        if (process_name(pid).starts_with("WebKitWebProces")) {
            found.push_back(pid);
        }
    }
    return found;
}

// A killed web process: the page comes back and answers again. Killed again soon after: the
// launcher ends non-zero (and takes its socket with it), so the next start is a fresh launcher.
TEST_F(WindowTest, DeadWebProcessReloadsThePageAndASecondDeathEndsTheLauncher) {
    auto child = probe("crash");
    report_of(*child);
    auto web = web_processes(child->pid());
    ASSERT_EQ(web.size(), 1u);
    ASSERT_EQ(::kill(web[0], SIGKILL), 0);
    // The reloaded page asks for its scenario and reports again.
    report_of(*child);
    EXPECT_FALSE(child->wait(0ms));
    const pid_t killed = web[0];
    web = web_processes(child->pid());
    std::erase(web, killed); // until the program reaps it
    ASSERT_EQ(web.size(), 1u);
    ASSERT_EQ(::kill(web[0], SIGKILL), 0);
    const auto status = child->wait(page_timeout);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_NE(child->error_output().find("the launcher's page stopped working twice in a short time"),
              std::string::npos)
        << child->error_output();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "runtime" / "example_veskaroth_launcher_si.sock"));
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
