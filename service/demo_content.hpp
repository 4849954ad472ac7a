#pragma once
// What the demo service publishes: made once under its folder at the first start (certificates,
// patch and managed files with real digests, the accounts) and read back on every later start, so
// a second run of the demo serves the same files and the launcher has nothing new to download.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vl::demo {

struct PublishedFile {
    std::string name; // patch file name, or a managed file's path in the game folder
    std::string url;  // path on the service, starting with "/"
    std::filesystem::path file;
    std::uint64_t size = 0;
    std::string sha256;
};

struct DemoAccount {
    std::string username;
    std::string password;
    int security = 0;
    std::string code; // the authenticator code it asks for; empty: none
};

struct DemoContent {
    std::filesystem::path dir;
    std::filesystem::path ca_file, cert_file, key_file;
    std::vector<PublishedFile> patches;       // patch-Z.MPQ (first realm), patch-W.MPQ (second)
    std::vector<PublishedFile> managed_files; // files the service keeps in the game folder
    // Graphics package releases: name is the version; the stable channel's first, the test one's second.
    std::vector<PublishedFile> packages;
    std::vector<DemoAccount> accounts;
};

// Makes the content under `dir` when it is not there yet, then reads it.
DemoContent prepare_content(const std::filesystem::path& dir);

// Writes a demo game client into `game` (a synthetic Wow.exe of build 12340 and the data files)
// unless it already holds one, and the places the graphics package's renderer would have marked in
// it (its spots file, with the screenshots of some) unless it has a spots file.
void make_demo_game(const std::filesystem::path& game);

// The demo's pictures, drawn by ui/scripts/make-art.py, read from the source tree.
inline std::filesystem::path art_folder() { return VL_DEMO_ART_DIR; }

} // namespace vl::demo
