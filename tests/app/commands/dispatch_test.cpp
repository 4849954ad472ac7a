/*
 * Checks the path from a command name and JSON arguments to exactly one answer. Short commands
 * call back before dispatch_command returns, while the others answer from a task and are awaited
 * through the fixture's call(). Reply is what keeps the count at one, even if a command gives no
 * answer or tries to give two. The last test signs in and out against prepared service replies.
 */
#include "app/commands/dispatch.hpp"

#include <atomic>

#include "tests/app/commands/command_fixture.hpp"
#include "tests/support/game_folder.hpp"

namespace vl {
namespace {

using nlohmann::json;

class DispatchTest : public test::CommandFixture {};

// The two entry points differ: dispatch_command returns false and leaves the callback alone, while
// the handler answers the unknown name with a failure.
TEST_F(DispatchTest, UnknownNamesAreNotHandled) {
    for (const char* name : {"Status", "STATUS", "statu"}) {
        bool called = false;
        EXPECT_FALSE(dispatch_command(*ctx, name, json::object(), [&](CommandAnswer) { called = true; }));
        EXPECT_FALSE(called);
        CommandAnswer answer;
        // command_handler(*ctx) returns a callable, which is called at once with the name, the
        // arguments and the callback. The answer is read right after, so it must arrive during the
        // call.
        command_handler (*ctx)(name, json::object(), [&](CommandAnswer a) { answer = std::move(a); });
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, std::string("Command ") + name + " not found");
    }
}

// Nothing waits here: the callback writes to local variables, and the counter shows that it has
// already run when dispatch_command returns.
TEST_F(DispatchTest, ShortCommandsAnswerBeforeDispatchReturns) {
    auto game = test::make_game_folder(tmp / "game");
    CommandAnswer answer;
    int calls = 0;
    ASSERT_TRUE(dispatch_command(*ctx, "check_game", json{{"path", game.string()}}, [&](CommandAnswer a) {
        answer = std::move(a);
        ++calls;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, R"({"path":")" + game.string() + R"(","ok":true,"locale":"enUS","problem":null})");

    // Bad arguments still count as handled, because the name is known; the error arrives as the
    // answer, raising the count from 1 to 2.
    ASSERT_TRUE(dispatch_command(*ctx, "check_game", json{{"path", 5}}, [&](CommandAnswer a) {
        answer = std::move(a);
        ++calls;
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(answer.text,
              "invalid args `path` for command `check_game`: invalid type: integer `5`, expected a string");
}

TEST_F(DispatchTest, TaskCommandsAnswerArgumentErrorsFromTheTask) {
    CommandAnswer answer = call("status", json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text,
              "invalid args `refresh` for command `status`: command status missing required key refresh");
    answer = call("status", json{{"refresh", "no"}});
    EXPECT_EQ(answer.text,
              "invalid args `refresh` for command `status`: invalid type: string \"no\", expected a boolean");
    answer = call("status", json{{"refresh", false}});
    EXPECT_TRUE(answer.ok) << answer.text;
    EXPECT_TRUE(answer.text.starts_with(R"({"prefs":{)"));
}

TEST_F(DispatchTest, EveryCommandHasABodyAndItsArgumentsAreCheckedFirst) {
    for (const auto& spec : command_table()) EXPECT_NE(spec.body, nullptr) << spec.name;
    // The other three arguments are missing too, but `number` comes first in the table and decides
    // the text.
    EXPECT_EQ(call("send_report", json{{"number", -1}}).text,
              "invalid args `number` for command `send_report`: invalid value: integer `-1`, expected u32");
}

// The callbacks may run on different threads, hence the atomic counter. Each increment yields a
// different number, so only the one that reaches 8 fulfils the promise; a second set_value would
// throw.
TEST_F(DispatchTest, OverlappingCallsAreEachAnsweredOnce) {
    std::atomic<int> answers{0};
    std::promise<void> all;
    constexpr int kCalls = 8;
    for (int i = 0; i < kCalls; ++i)
        dispatch_command(*ctx, "status", json{{"refresh", false}}, [&](CommandAnswer a) {
            EXPECT_TRUE(a.ok);
            if (++answers == kCalls) all.set_value();
        });
    // The callbacks refer to local variables, so the test has to wait here for the eighth answer
    // before it goes on.
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(answers.load(), kCalls);
}

TEST(Reply, AnswersOnceAndNeverLeavesACallHanging) {
    std::vector<CommandAnswer> seen;
    {
        Reply reply([&](CommandAnswer a) { seen.push_back(std::move(a)); });
        // Copies share one state: the copy answers first, the original's later failure is dropped,
        // and the original reports itself as answered.
        Reply copy = reply;
        copy.ok_null();
        reply.fail_text("other|late");
        EXPECT_TRUE(reply.answered());
    }
    // Counted after both copies are gone, so their destruction is shown to add no second answer.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].ok);
    EXPECT_EQ(seen[0].text, "null");

    seen.clear();
    {
        // Destroyed without an answer, it sends a failure itself, so a caller that waits is always
        // released.
        Reply dropped([&](CommandAnswer a) { seen.push_back(std::move(a)); });
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].ok);
    EXPECT_EQ(seen[0].text, "other|the command ended without an answer");

    seen.clear();
    Reply coded([&](CommandAnswer a) { seen.push_back(std::move(a)); });
    // An empty detail keeps the separator, so the code can still be split off at '|'.
    coded.fail(coded_error("noGame", ""));
    EXPECT_EQ(seen[0].text, "noGame|");
}

} // namespace
} // namespace vl

namespace vl {
namespace {

class AccountCommandsTest : public test::CommandFixture {};

TEST_F(AccountCommandsTest, SignInAndOutAnswerTheStatus) {
    // The replies have to be in place before the commands run. The service spells the name "Ann"
    // although "ann" is sent, and the status shows the service's spelling.
    serve_json("/api/launcher/login", R"({"token":"t0k","username":"Ann","security":1})");
    serve_json("/api/launcher/logout", "{}");
    CommandAnswer answer = call("account_login", json{{"username", "ann"}, {"password", "pw"}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_NE(answer.text.find(R"("signedInAs":"Ann","autoLogin":true,"security":1,)"), std::string::npos)
        << answer.text;
    EXPECT_EQ(keychain.secret(), std::optional<std::string>("t0k"));

    // Signing out clears the name, the security value and the stored token, but leaves autoLogin
    // as it was.
    answer = call("account_logout", json::object());
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_NE(answer.text.find(R"("signedInAs":null,"autoLogin":true,"security":null,)"), std::string::npos);
    EXPECT_FALSE(keychain.secret().has_value());
}

} // namespace
} // namespace vl
