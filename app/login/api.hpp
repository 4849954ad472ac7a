#pragma once
// Requests to the sign-in API and the keychain item of the token.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/login/answer.hpp"
#include "app/platform/keychain.hpp"
#include "app/platform/settings.hpp"
#include "app/state/app_state.hpp"
#include "core/error.hpp"

namespace vl {

// POSTs `body` (keys in byte order) and reads the Answer whatever the HTTP status: "offline" when
// no status arrived, "other|<service host>" for a body that is no Answer, the Answer's `error`
// mapped to its code.
Result<Answer> api_post(const Settings& settings, const nlohmann::json& body, const std::string& url);

// The token, or none when there is no item or the keychain fails in any way.
std::optional<std::string> read_token(Keychain& keychain);
// Deletes the item; every failure (no item included) is ignored.
void forget_token(Keychain& keychain);
// After the service refused `refused` (none: no token was found to send): deletes the item when it
// still holds that token and gives true, the player being signed out; gives false, touching
// nothing, when a sign-in stored another token meanwhile. The writer lock, which sign-in holds
// while it stores, makes the test and the deletion one step.
bool forget_refused_token(const PrefsWriter& writer, Keychain& keychain,
                          const std::optional<std::string>& refused);

// The device name sent at sign-in: COMPUTERNAME when it is set and valid UTF-8, else "Windows".
std::string device_name(const char* computer_name);
std::string device_name();

} // namespace vl
