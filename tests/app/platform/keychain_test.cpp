/*
 * Checks two keychains behind the same open, store, read and forget calls. The system one is cut
 * off from its session bus, so its calls must return errors instead of a result. The fake one
 * holds a secret in memory, counts the calls made to it and fails those a test tells it to.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/platform/keychain.hpp"
#include "app/platform/keychain_fake.hpp"

namespace vl {
namespace {

TEST(SystemKeychain, WithoutASecretServiceEveryCallFailsWithAClearError) {
    // No session bus at all: nothing can reach any keychain, least of all the user's own.
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1), 0);
    auto keychain = make_system_keychain();
    auto opened = keychain->open();
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().message_text().starts_with("keychain unavailable: "));
    EXPECT_FALSE(keychain->store("secret-token").has_value());
    auto read = keychain->read();
    ASSERT_FALSE(read.has_value());
    // The token was passed to store() just above, so an error text that quoted it would leak it
    // into logs.
    EXPECT_EQ(read.error().full_text().find("secret-token"), std::string::npos);
    EXPECT_FALSE(keychain->forget().has_value());
}

TEST(FakeKeychain, KeepsOneSecretAndFailsOnRequest) {
    FakeKeychain keychain;
    // Two layers: the outer result says the call worked, the inner optional that nothing is
    // stored.
    EXPECT_FALSE(keychain.read().value().has_value());
    ASSERT_TRUE(keychain.store("a").has_value());
    ASSERT_TRUE(keychain.store("b").has_value());
    EXPECT_EQ(keychain.read().value(), "b");
    ASSERT_TRUE(keychain.forget().has_value());
    EXPECT_FALSE(keychain.secret().has_value());
    // read, store, store, read, forget make five; secret() looks inside without being counted.
    EXPECT_EQ(keychain.accesses(), 5);

    keychain.fail_store(true);
    EXPECT_FALSE(keychain.store("c").has_value());
    EXPECT_FALSE(keychain.secret().has_value());
    keychain.fail_open(true);
    keychain.fail_read(true);
    keychain.fail_forget(true);
    EXPECT_FALSE(keychain.open().has_value());
    EXPECT_FALSE(keychain.read().has_value());
    EXPECT_FALSE(keychain.forget().has_value());
}

} // namespace
} // namespace vl
