#pragma once
// The launcher's deployment settings: compiled-in defaults, replaced for tests and the demo by one
// settings file and by environment variables (see the README).

#include "core/error.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vl {

struct Settings {
    std::string service_origin = "https://veskaroth.example"; // "https://" and a host, no path
    std::string logon_host = "logon.veskaroth.example";       // the realm list's logon host
    std::string identifier = VL_APPLICATION_ID;               // data folders, socket, window class
    std::filesystem::path extra_ca_file; // PEM certificates trusted besides the system's; empty: none
    // Picture hosts the page may show besides the service's own (its content security policy):
    // the game-database image host (account avatars), the chat service's content and media hosts.
    std::vector<std::string> image_hosts = {"https://images.gamedb.example", "https://cdn.chat.example",
                                            "https://media.chat.example"};
    // The self-update's minisign public key: the key's two-line text form in base64. Only update
    // packages signed with the matching secret key install.
    std::string update_public_key =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRUM2QTU3NDRCMEI3OUNBMApSV1Nnbkxld1JGZHE3RTZBbGNl"
        "YWFUQzkwOU9jUGFuUHF6Uks1Y3hyd0NkUUJVS21kR2pORUZaYgo=";
};

// Looks up one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
std::optional<std::string> process_env(const char* name);

// Defaults, then the JSON file named by VESKAROTH_SETTINGS, then the single variables; refuses an
// origin or image host that is not "https://host[:port]", an identifier that is not one plain
// folder name and an update key that is not a minisign public key.
Result<Settings> load_settings(const EnvLookup& env = process_env);

} // namespace vl
