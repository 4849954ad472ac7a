// Runs against a real Secret Service: tests/support/run-in-keyring.sh starts a throw-away
// D-Bus session with an unlocked keyring daemon and then this program. Never run it on a desktop
// session of your own: it would write into your keychain.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/platform/keychain.hpp"

namespace vl {
namespace {

struct Command {
    int status = -1;
    std::string out;
};

// The command text is fixed by the tests below; nothing outside reaches it.
Command run(const char* command) {
    Command result;
    FILE* pipe = popen(command, "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

Command lookup() { return run("secret-tool lookup service 'Veskaroth Launcher' account device 2>/dev/null"); }

int item_count() {
    const Command search =
        run("secret-tool search --all service 'Veskaroth Launcher' account device 2>/dev/null");
    int items = 0;
    for (size_t at = 0; (at = search.out.find("\nlabel = ", at)) != std::string::npos; ++at) ++items;
    return items;
}

TEST(KeychainLive, StoreReplaceReadAndForgetOneItem) {
    ASSERT_NE(std::getenv("VL_KEYRING_SESSION"), nullptr) << "run through run-in-keyring.sh";
    auto keychain = make_system_keychain();
    ASSERT_TRUE(keychain->open().has_value());

    auto empty = keychain->read();
    ASSERT_TRUE(empty.has_value()) << empty.error().full_text();
    EXPECT_FALSE(empty->has_value());

    ASSERT_TRUE(keychain->store("first-token").has_value());
    EXPECT_EQ(keychain->read().value(), "first-token");
    EXPECT_EQ(lookup().out, "first-token");
    EXPECT_EQ(item_count(), 1);

    // Stored again: still one item, now holding the new secret byte for byte.
    const std::string second = "second t\xC3\xB6ken ";
    ASSERT_TRUE(keychain->store(second).has_value());
    EXPECT_EQ(keychain->read().value(), second);
    EXPECT_EQ(lookup().out, second);
    EXPECT_EQ(item_count(), 1);

    ASSERT_TRUE(keychain->forget().has_value());
    auto gone = keychain->read();
    ASSERT_TRUE(gone.has_value());
    EXPECT_FALSE(gone->has_value());
    EXPECT_NE(lookup().status, 0);
    EXPECT_EQ(item_count(), 0);
    // Forgetting a missing item is not an error.
    EXPECT_TRUE(keychain->forget().has_value());
}

TEST(KeychainLive, FindsAnItemStoredByAnotherToolUnderTheSameNames) {
    ASSERT_NE(std::getenv("VL_KEYRING_SESSION"), nullptr) << "run through run-in-keyring.sh";
    ASSERT_EQ(run("printf outside | secret-tool store --label=x service 'Veskaroth Launcher' account device")
                  .status,
              0);
    auto keychain = make_system_keychain();
    EXPECT_EQ(keychain->read().value(), "outside");
    ASSERT_TRUE(keychain->forget().has_value());
    EXPECT_EQ(item_count(), 0);
}

} // namespace
} // namespace vl
