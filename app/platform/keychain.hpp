#pragma once
// The one keychain item that holds the sign-in token. The token lives there and nowhere else:
// there is deliberately no plain-file fallback, so without a keychain signing in fails.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace vl {

inline constexpr std::string_view kKeychainService = "Veskaroth Launcher";
inline constexpr std::string_view kKeychainAccount = "device";

class Keychain {
public:
    virtual ~Keychain() = default;
    // Reaches the keychain itself; an error here means the item cannot be used at all.
    virtual Result<void> open() = 0;
    // Stores `secret` as the item's secret, replacing any earlier one (there is only ever one item).
    virtual Result<void> store(std::string_view secret) = 0;
    // The item's secret, or none when there is no item.
    virtual Result<std::optional<std::string>> read() = 0;
    // Deletes the item; no item is not an error.
    virtual Result<void> forget() = 0;
};

// The user's keychain through the Secret Service (libsecret).
std::unique_ptr<Keychain> make_system_keychain();

} // namespace vl
