// Times the launcher status on a ready game folder holding 2 GiB of current patches, first and
// repeated call, against one `openssl dgst -sha256` pass over the same files, and prints the
// figures and their ratios.
//
//     status_bench [folder] [size in MiB]
//
// The folder defaults to "bench-status" in the working folder and is removed at the end. All runs
// read the files from the page cache, which the writing filled.

#include "app/commands/status.hpp"
#include "bench/bench_tools.hpp"
#include "core/client_files.hpp"
#include "core/sha256.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/temp_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using vl::bench::Clock;
using vl::bench::run_tool;
using vl::bench::seconds_since;
constexpr std::size_t block_size = 1u << 20;
constexpr int patch_count = 4;

double run_openssl(const std::vector<fs::path>& files) {
    std::vector<std::string> args = {"openssl", "dgst", "-sha256"};
    for (const auto& f : files) args.push_back(f.string());
    return run_tool(std::move(args));
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = fs::absolute(argc > 1 ? argv[1] : "bench-status");
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2048;
    const std::uint64_t per_patch = mib / patch_count;

    const fs::path game = vl::test::make_game_folder(folder / "game");
    vl::RemoteState remote;
    remote.feed.realmlist = "logon.veskaroth.example";
    vl::RealmDef realm;
    realm.id = "veskaroth";
    realm.name = "Veskaroth";
    realm.image = "realms/x.webp";
    remote.patches = vl::PatchManifest{};
    std::vector<fs::path> files;
    std::string block(block_size, '\0');
    std::mt19937_64 gen(7);
    for (int i = 0; i < patch_count; ++i) {
        const std::string name = std::string("patch-") + static_cast<char>('A' + i) + ".MPQ";
        const fs::path path = game / "Data" / name;
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return 1;
        vl::Sha256 hasher;
        for (std::uint64_t b = 0; b < per_patch; ++b) {
            for (auto& c : block) c = static_cast<char>(gen() & 0xff);
            hasher.update(block);
            if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) return 1;
        }
        std::fclose(out);
        realm.patches.push_back(name);
        (*remote.patches)[name] = vl::PatchFeed{"1", per_patch * block_size, hasher.finish_hex()};
        files.push_back(path);
    }
    remote.feed.realms = {realm};
    vl::test::write_file(vl::realmlist_path(game, "enUS"), "set realmlist logon.veskaroth.example\r\n");
    vl::test::write_file(vl::config_wtf_path(game), "SET realmName \"Veskaroth\"\r\n");

    const vl::Settings settings; // the status reads no setting the defaults would not serve
    auto state = vl::AppState::load(vl::StateFolders{folder / "data", folder / "logs"}, settings);
    if (!state) {
        std::fprintf(stderr, "cannot load the state: %s\n", state.error().full_text().c_str());
        return 1;
    }
    vl::Prefs prefs = vl::prefs_snapshot(**state);
    prefs.gameDir = game.string();
    prefs.realm = "veskaroth";
    if (!vl::store_prefs((*state)->lock_prefs_writer(), prefs)) return 1;
    (*state)->set_remote(remote);
    // Digests of files changed in the last moments are not kept; a real folder is older than that.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    const double openssl = run_openssl(files);
    auto start = Clock::now();
    const vl::LauncherStatus first_status = vl::game_status(**state);
    const double first = seconds_since(start);
    start = Clock::now();
    const vl::LauncherStatus again_status = vl::game_status(**state);
    const double again = seconds_since(start);
    fs::remove_all(folder);

    bool ready = first_status.pending.empty() && again_status.pending.empty();
    for (const auto& patch : again_status.patches) ready = ready && patch.state == "active";
    if (!ready) {
        std::fprintf(stderr, "the folder did not read as ready\n");
        return 1;
    }
    std::printf("patches          %d x %llu MiB\n", patch_count, static_cast<unsigned long long>(per_patch));
    std::printf("openssl dgst     %8.1f ms\n", openssl * 1e3);
    std::printf("status, first    %8.1f ms  ratio %.2f (goal: at most 1.10)\n", first * 1e3, first / openssl);
    std::printf("status, again    %8.1f ms  ratio %.4f (goal: under 50 ms)\n", again * 1e3, again / openssl);
    return 0;
}
