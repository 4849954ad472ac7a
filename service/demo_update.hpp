#pragma once
// The demo's self-update: an Ed25519 key pair made at the first start (the private half stays in
// the demo's folder), and a package signed with it in minisign's format, so the launcher, given
// the public key as its update-key setting, accepts the package.

#include <filesystem>
#include <string>

namespace vl::demo {

struct DemoUpdate {
    std::string version;            // the offered version
    std::filesystem::path package;  // the new executable
    std::string signature_base64;   // the package's minisign signature file, in base64
    std::string public_key_setting; // the key's two-line text form, in base64
};

// Makes the key pair under `dir` when it has none, copies `executable` there as the package of
// `version` and signs it.
DemoUpdate prepare_update(const std::filesystem::path& dir, const std::filesystem::path& executable,
                          const std::string& version);

} // namespace vl::demo
