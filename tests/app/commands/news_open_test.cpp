// The news and open commands in process, with the test HTTPS service and the fake opener.

#include <sys/stat.h>

#include "app/commands/open.hpp"
#include "tests/app/commands/command_fixture.hpp"

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using Call = FakeOpener::Call;

// Runs the news, news_page and open commands through the fixture's call() and compares the text of
// the answer: JSON or null on success, an error code, a bar and an optional detail on failure. The
// news tests put documents on the test server and read its request log to see what was asked for.
// The open tests read the fake opener's list of calls instead; the rows of their table share one
// temporary folder, one set of preferences and that list, so their order matters. The last test
// calls is_openable_url directly.
class NewsTest : public test::CommandFixture {};

// zeta stands before alpha, so a parser that sorts keys would turn them round. The blanks of the
// served text are gone from the answer, which shows that it is written anew from the parsed
// document.
TEST_F(NewsTest, NewsPassesTheDocumentInItsOwnKeyOrder) {
    serve_json("/patches/launcher/news.json", R"({"zeta":1, "alpha":{"b":[true,null],"a":"x"}})");
    const CommandAnswer answer = call("news", json::object());
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, R"({"zeta":1,"alpha":{"b":[true,null],"a":"x"}})");
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].params.size(), 1u);
    EXPECT_FALSE(log[0].params.find("t")->second.empty());
}

// The three failures use one path in turn: nothing served yet, then broken JSON, then a repeated
// key. Only the start of the first message is compared, because the value after "?t=" is not known
// to the test.
TEST_F(NewsTest, FailuresGiveTheOutermostMessage) {
    const std::string url = server.url("/patches/launcher/news.json");
    EXPECT_TRUE(call("news", json::object()).text.starts_with("other|HTTP status 404 for " + url + "?t="));
    serve_json("/patches/launcher/news.json", "{");
    EXPECT_EQ(call("news", json::object()).text, "other|the answer of " + url + " is not JSON");
    serve_json("/patches/launcher/news.json", R"({"a":1,"a":2})");
    EXPECT_EQ(call("news", json::object()).text, "other|the answer of " + url + " repeats the key a");
}

TEST_F(NewsTest, PagesOfTheTwoKindsOnly) {
    serve_json("/patches/launcher/announcements-0.json", R"([1])");
    serve_json("/patches/launcher/changelog-4294967295.json", R"({"p":2})");
    EXPECT_EQ(call("news_page", json{{"kind", "announcements"}, {"page", 0}}).text, "[1]");
    EXPECT_EQ(call("news_page", json{{"kind", "changelog"}, {"page", 4294967295u}}).text, R"({"p":2})");
    // Counted before the refused kinds, so an equal count afterwards shows that none of them led
    // to a request. Kinds match exactly: a capital or a trailing blank is enough for a refusal.
    const std::size_t before = server.requests().size();
    for (const char* kind : {"Announcements", "changelog ", "news", "../launcher", ""})
        EXPECT_EQ(call("news_page", json{{"kind", kind}, {"page", 1}}).text, "other|") << kind;
    EXPECT_EQ(server.requests().size(), before);
}

class OpenTest : public test::CommandFixture {
protected:
    CommandAnswer open(const json& args) { return call("open", args); }
    fs::path log_folder() const { return tmp / "logs"; }
};

// The rows run in order on one state. The first two need gameDir still unset; the row "game" sets
// it, and the logs rows after it rely on that.
TEST_F(OpenTest, Table) {
    const fs::path game = tmp / "game";
    fs::create_directories(game);
    const struct {
        const char* name;
        std::function<void()> setup;
        json args;
        const char* answer;
        std::vector<Call> calls;
    } cases[] = {
        {"game without a folder", [] {}, {{"what", "game"}}, "noGame|", {}},
        {"logs without a game folder", [] {}, {{"what", "logs"}}, "null", {{"open", log_folder().string()}}},
        {"url null", [] {}, {{"what", "url"}, {"url", nullptr}}, "other|", {}},
        {"url missing", [] {}, {{"what", "url"}}, "other|", {}},
        {"url",
         [] {},
         {{"what", "url"}, {"url", "https://veskaroth.example/shop?a=1"}},
         "null",
         {{"open", "https://veskaroth.example/shop?a=1"}}},
        {"plain http", [] {}, {{"what", "url"}, {"url", "http://veskaroth.example/"}}, "other|", {}},
        {"capitals", [] {}, {{"what", "url"}, {"url", "HTTPS://veskaroth.example/"}}, "other|", {}},
        {"a blank", [] {}, {{"what", "url"}, {"url", "https://a.example/ --help"}}, "other|", {}},
        {"a line end", [] {}, {{"what", "url"}, {"url", "https://a.example/\n"}}, "other|", {}},
        {"a no-break space", [] {}, {{"what", "url"}, {"url", "https://a.example/\u00a0x"}}, "other|", {}},
        {"another file", [] {}, {{"what", "file:///etc/passwd"}}, "other|", {}},
        {"folder", [] {}, {{"what", "folder"}}, "other|", {}},
        {"game",
         [&] { set_prefs_directly([&](Prefs& p) { p.gameDir = game.string(); }); },
         {{"what", "game"}},
         "null",
         {{"open", game.string()}}},
        {"logs without the renderer's log",
         [] {},
         {{"what", "logs"}},
         "null",
         {{"open", log_folder().string()}}},
        {"logs with a folder named like the renderer's log",
         [&] { fs::create_directory(game / "Quennmist.log"); },
         {{"what", "logs"}},
         "null",
         {{"open", log_folder().string()}}},
        {"logs with the renderer's log",
         [&] {
             // The row before left a folder of this name, which must go before a file can take its
             // place.
             fs::remove(game / "Quennmist.log");
             test::write_file(game / "Quennmist.log", "x");
         },
         {{"what", "logs"}},
         "null",
         {{"reveal", (game / "Quennmist.log").string()}}},
        {"game that is a file",
         [&] {
             test::write_file(tmp / "file", "x");
             set_prefs_directly([&](Prefs& p) { p.gameDir = (tmp / "file").string(); });
         },
         {{"what", "game"}},
         "other|Not a directory",
         {}},
        {"game that is gone",
         [&] { set_prefs_directly([&](Prefs& p) { p.gameDir = (tmp / "gone").string(); }); },
         {{"what", "game"}},
         "other|No such file or directory",
         {}},
    };
    // The opener's list grows over the whole table, so each row looks only at its own part. Row
    // one expects no call and leaves seen at 0; row two expects one, so the size must be 0 + 1 and
    // its call is calls[0].
    std::size_t seen = 0;
    for (const auto& c : cases) {
        c.setup();
        const CommandAnswer answer = open(c.args);
        EXPECT_EQ(answer.text, c.answer) << c.name;
        EXPECT_EQ(answer.ok, std::string(c.answer) == "null") << c.name;
        const auto calls = opener.calls();
        ASSERT_EQ(calls.size(), seen + c.calls.size()) << c.name;
        for (std::size_t i = 0; i < c.calls.size(); ++i) EXPECT_EQ(calls[seen + i], c.calls[i]) << c.name;
        seen = calls.size();
    }
}

TEST_F(OpenTest, OpenerFailureIsPassedOn) {
    opener.fail_with("cannot start xdg-open: No such file or directory");
    EXPECT_EQ(open({{"what", "url"}, {"url", "https://a.example/"}}).text,
              "other|cannot start xdg-open: No such file or directory");
    EXPECT_EQ(open({{"what", "logs"}}).text, "other|cannot start xdg-open: No such file or directory");
}

// Besides the scheme, control characters and line separators are refused in their UTF-8 form too:
// c2 85 is U+0085 and e2 80 a9 is U+2029.
TEST(OpenableUrl, SchemeAndCharacters) {
    EXPECT_TRUE(is_openable_url("https://veskaroth.example/a?b=c#d"));
    for (const char* bad : {"https:/a", "http://a", "Https://a", " https://a", "https://a\tb",
                            "https://a\x7f", "https://a\xc2\x85", "https://a\xe2\x80\xa9"})
        EXPECT_FALSE(is_openable_url(bad)) << bad;
}

} // namespace
} // namespace vl
