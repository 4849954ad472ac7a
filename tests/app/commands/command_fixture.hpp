#pragma once
// A command context on a temporary data folder, the test HTTPS service, a recording event sink
// and an in-memory keychain, with a way to call a command and wait for its answer.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"
#include "app/platform/keychain_fake.hpp"
#include "app/platform/opener_fake.hpp"
#include "app/runtime/recording_sink.hpp"
#include "app/runtime/runtime.hpp"
#include "app/state/app_state.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl::test {

// A launcher feed with two realms, each with one patch, served from `origin`.
inline nlohmann::json two_realm_feed(const std::string& origin) {
    return nlohmann::json::parse(R"({
        "realmlist": "logon.veskaroth.test",
        "realms": [
            {"id": "veskaroth", "name": "Veskaroth", "patches": ["patch-Z.MPQ"], "image": "realms/v.webp"},
            {"id": "glaswynde", "name": "Glaswynde", "patches": ["patch-W.MPQ"], "image": "realms/g.webp"}
        ],
        "patchesUrl": ")" + origin +
                                 R"(/patches/",
        "emberlith": {"stable": ")" +
                                 origin + R"(/patches/emberlith/latest.json",
                      "test": ")" +
                                 origin + R"(/patches/emberlith/test.json"}
    })");
}

class CommandFixture : public ::testing::Test {
protected:
    void SetUp() override {
        server.use_as_service();
        settings = server.settings();
        auto loaded = AppState::load(StateFolders{tmp / "data", tmp / "logs"}, settings);
        ASSERT_TRUE(loaded.has_value());
        state = *loaded;
        ctx = std::make_unique<AppContext>(
            AppContext{*state, runtime, sink, keychain, opener, settings, tmp / "home"});
    }

    void serve_json(const std::string& path, const std::string& body) {
        server.serve_status(path, 200, body, "application/json");
    }

    // Calls a command through the dispatcher and waits for its one answer.
    CommandAnswer call(const std::string& name, const nlohmann::json& args) {
        auto promise = std::make_shared<std::promise<CommandAnswer>>();
        auto answer = promise->get_future();
        bool handled = dispatch_command(*ctx, name, args,
                                        [promise](CommandAnswer a) { promise->set_value(std::move(a)); });
        EXPECT_TRUE(handled) << name;
        if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << name << " was not answered";
            return {};
        }
        return answer.get();
    }

    void set_prefs_directly(const std::function<void(Prefs&)>& change) {
        Prefs prefs = prefs_snapshot(*state);
        change(prefs);
        ASSERT_TRUE(store_prefs(*state, prefs).has_value());
    }

    TempDir tmp;
    HttpsServer server;
    Settings settings;
    std::shared_ptr<AppState> state;
    RecordingSink sink;
    FakeKeychain keychain;
    FakeOpener opener;
    std::unique_ptr<AppContext> ctx;
    // Last, so it stops first: its tasks use everything above.
    Runtime runtime{2, 16};
};

} // namespace vl::test
