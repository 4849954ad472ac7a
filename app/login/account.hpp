#pragma once
// The bodies of the three account commands. The dispatcher extracts their arguments, runs each as a
// task and hands the answer to the page; the keychain and the status computation are given to them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/keychain.hpp"
#include "app/runtime/bridge.hpp"

namespace vl {

class AppState;

// The launcher status record as compact JSON text, computed within the calling task.
using StatusJson = std::function<std::string()>;

// Signs in: the token goes to the keychain, the account name and security level to the preferences;
// answers the status record.
CommandAnswer account_login(AppState& state, Keychain& keychain, std::string_view username,
                            std::string_view password, const std::optional<std::string>& code,
                            const StatusJson& status);

// Signs out locally whatever the service says; answers the status record.
CommandAnswer account_logout(AppState& state, Keychain& keychain, const StatusJson& status);

// The service's account document, or null once the player is (or turns out to be) signed out.
CommandAnswer account_details(AppState& state, Keychain& keychain, std::string_view locale);

} // namespace vl
