#pragma once
// A launcher update published on the test service, as the self-update finds it.

#include "tests/support/https_server.hpp"
#include "tests/support/minisign_keys.hpp"

#include <filesystem>
#include <string>

namespace vl::test {

// Serves `package` as version `version` for linux-x86_64: the manifest at
// /patches/launcher/update.json and the package at /dl/launcher, signed with `keys` (the package
// is written into `work` to be signed).
void publish_update(HttpsServer& server, MinisignKeys& keys, const std::filesystem::path& work,
                    const std::string& package, const std::string& version);

} // namespace vl::test
