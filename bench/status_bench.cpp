// Times the launcher status on ready game folders against what the machine allows, and prints a
// table with the ratios:
//   - a folder holding 2 GiB of current patches (four patches, no managed files);
//   - a sweep of folders holding N small managed files (1 to 8 KiB, 50 to a folder) and three
//     current patches of 256 KiB, everything current.
// Each row runs, in the same round: a fresh status process (a refresh fetches the feed and the
// manifest from a loopback HTTPS service in this process, then the `status` command answers twice,
// first and repeated, each timed from the call to the answer), `openssl dgst -sha256` over the
// same files through xargs, and a stat walk of the game folder with `find -type f -printf '%s
// %T@\n'`; the two commands net of their own start-up. A figure is the best of the rounds; the
// bytes read and the peak memory are the status process's own (`rchar` of /proc/self/io, `VmHWM`
// of /proc/self/status). The digest of the answer (the service's origin, which holds a port of the moment,
// written as the default one) shows whether two builds answer alike for the same folder.
//
//     status_bench [folder] [size in MiB] [rounds] [file counts...]
//
// The folder defaults to "bench-status" in the working folder and is removed at the end; the
// defaults are 2048 MiB, 3 rounds and the counts 1000 10000 50000. All runs read the files from the
// page cache, which the writing filled.

#include "app/commands/dispatch.hpp"
#include "app/commands/refresh.hpp"
#include "app/platform/keychain_fake.hpp"
#include "app/platform/opener_fake.hpp"
#include "app/runtime/recording_sink.hpp"
#include "app/runtime/runtime.hpp"
#include "bench/bench_tools.hpp"
#include "core/client_files.hpp"
#include "core/digest_cache.hpp"
#include "core/file_io.hpp"
#include "core/sha256.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/temp_dir.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vl::bench::Clock;
using vl::bench::run_tool;
using vl::bench::seconds_since;
constexpr std::size_t kBlockSize = 1u << 20;
constexpr std::size_t kFilesPerFolder = 50;
constexpr std::size_t kSmallPatchSize = 256u << 10;
constexpr int kSmallPatchCount = 3;
constexpr int kBigPatchCount = 4;
constexpr std::size_t kXargsBatch = 1000;
constexpr const char* kChildFlag = "--status-process";

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// One status process: its two statuses and what it cost.
struct StatusRun {
    double first = 0;
    double again = 0;
    long long again_read = 0;        // bytes the repeated status read (rchar)
    unsigned long long rehashed = 0; // files the repeated status hashed
    long long peak_kib = 0;
    std::string answer_digest;
    std::size_t answer_bytes = 0;
};

// A number from one of the kernel's "key: value" lists about this process.
long long own_figure(const char* file, std::string_view key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key)) return std::strtoll(line.c_str() + key.size(), nullptr, 10);
    die(std::string("cannot read ") + file);
}

long long bytes_read_so_far() { return own_figure("/proc/self/io", "rchar:"); }
// The process's own peak: the `ru_maxrss` that the parent sees of a child started by
// posix_spawn starts from the parent's own peak, which the child's memory shared until its exec.
long long peak_kib_so_far() { return own_figure("/proc/self/status", "VmHWM:"); }

// The digest of the answer with the service's origin written as the default one, so that runs
// against services on other ports give the same digest. Taken piece by piece: a copy of the answer
// would count in the peak memory.
std::string answer_digest(std::string_view answer, std::string_view origin) {
    const std::string fixed = vl::Settings{}.service_origin;
    vl::Sha256 hasher;
    for (std::size_t at; (at = answer.find(origin)) != std::string_view::npos;) {
        hasher.update(answer.substr(0, at));
        hasher.update(fixed);
        answer.remove_prefix(at + origin.size());
    }
    hasher.update(answer);
    return hasher.finish_hex();
}

// The status process, with the service's origin and CA file in its environment: prints "first
// again read rehashed digest bytes peak" on one line.
int status_process(const fs::path& folder) {
    auto settings = vl::load_settings();
    if (!settings) die("cannot read the settings: " + settings.error().full_text());
    auto loaded = vl::AppState::load(vl::StateFolders{folder / "data", folder / "logs"}, *settings);
    if (!loaded) die("cannot load the state: " + loaded.error().full_text());
    vl::AppState& state = **loaded;
    vl::Runtime runtime;
    vl::RecordingSink events;
    vl::FakeKeychain keychain;
    vl::FakeOpener opener;
    vl::AppContext ctx{state, runtime, events, keychain, opener, std::nullopt};

    // As a status with a refresh does: the refresh on a worker, and then the command.
    std::promise<void> refreshed;
    runtime.spawn([&] {
        vl::refresh_status(ctx);
        refreshed.set_value();
    });
    refreshed.get_future().get();
    if (!state.remote().online || !state.remote().patches) die("the refresh did not reach the service");

    const auto status = [&] {
        std::promise<vl::CommandAnswer> answer;
        vl::dispatch_command(ctx, "status", {{"refresh", false}},
                             [&](vl::CommandAnswer a) { answer.set_value(std::move(a)); });
        vl::CommandAnswer a = answer.get_future().get();
        if (!a.ok) die("the status failed: " + a.text);
        return std::move(a.text);
    };
    // Only the first answer's digest is kept: the page keeps no answer either, and a kept copy
    // would count in the peak memory.
    auto start = Clock::now();
    std::string answer = status();
    const double first = seconds_since(start);
    // Looked for in the text: a tree of it would count in the peak memory too.
    const auto has = [&](std::string_view piece) { return answer.find(piece) != std::string::npos; };
    const bool ready = has(R"("game":{"path":)") && has(R"(,"ok":true,)") &&
                       has(R"("pending":[],"patches":[{)") && !has(R"("state":"missing")") &&
                       !has(R"("state":"outdated")") && !has(R"("state":"aside")");
    if (!ready) die("the folder did not read as ready");
    const std::string digest = answer_digest(answer, settings->service_origin);
    answer = {};

    const long long read_before = bytes_read_so_far();
    const auto hashed_before = vl::digest_cache().files_hashed();
    start = Clock::now();
    answer = status();
    const double again = seconds_since(start);
    const long long read = bytes_read_so_far() - read_before;
    const auto rehashed = vl::digest_cache().files_hashed() - hashed_before;
    if (answer_digest(answer, settings->service_origin) != digest)
        die("the repeated status answered otherwise");
    std::printf("%.6f %.6f %lld %llu %s %zu %lld\n", first, again, read,
                static_cast<unsigned long long>(rehashed), digest.c_str(), answer.size(), peak_kib_so_far());
    return 0;
}

StatusRun run_status_process(const fs::path& folder) {
    int out[2];
    if (::pipe(out) != 0) die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string flag = kChildFlag;
    std::string where = folder.string();
    char* argv[] = {self.data(), flag.data(), where.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) die("cannot start " + self);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) die("the status process failed");
    StatusRun run;
    char digest[65] = {};
    if (std::sscanf(text.c_str(), "%lf %lf %lld %llu %64s %zu %lld", &run.first, &run.again, &run.again_read,
                    &run.rehashed, digest, &run.answer_bytes, &run.peak_kib) != 7)
        die("the status process printed: " + text);
    run.answer_digest = digest;
    return run;
}

// The folders and the service documents of one ready game folder; files are added as the sweep
// grows, so the folder always holds exactly what the feed lists.
class ReadyFolder {
public:
    ReadyFolder(fs::path folder, vl::test::HttpsServer& service)
        : folder_(std::move(folder)), game_(folder_ / "game"), service_(service) {
        vl::test::make_game_folder(game_);
        vl::test::write_file(vl::realmlist_path(game_, "enUS"), "set realmlist logon.veskaroth.example\r\n");
        vl::test::write_file(vl::config_wtf_path(game_), "SET realmName \"Veskaroth\"\r\n");
        const vl::Settings settings = service_.settings();
        auto state = vl::AppState::load(vl::StateFolders{folder_ / "data", folder_ / "logs"}, settings);
        if (!state) die("cannot load the state: " + state.error().full_text());
        vl::Prefs prefs = vl::prefs_snapshot(**state);
        prefs.gameDir = game_.string();
        prefs.realm = "veskaroth";
        prefs.installId = "0123456789abcdef0123456789abcdef"; // the same answer from run to run
        if (!vl::store_prefs((*state)->lock_prefs_writer(), prefs)) die("cannot store the preferences");
        realm_.id = "veskaroth";
        realm_.name = "Veskaroth";
        realm_.image = "realms/x.webp";
    }
    ReadyFolder(const ReadyFolder&) = delete;
    ReadyFolder& operator=(const ReadyFolder&) = delete;
    ~ReadyFolder() { fs::remove_all(folder_); }

    const fs::path& folder() const { return folder_; }
    const fs::path& game() const { return game_; }
    const std::vector<fs::path>& files() const { return paths_; }

    // A patch of `size` random bytes in Data, listed by the realm and the manifest.
    void add_patch(std::size_t size) {
        const std::string name =
            "patch-" + std::string(1, static_cast<char>('A' + manifest_.size())) + ".MPQ";
        const fs::path path = game_ / "Data" / name;
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) die("cannot write " + path.string());
        vl::Sha256 hasher;
        std::string block;
        for (std::size_t done = 0; done < size; done += block.size()) {
            block = random_bytes(std::min(kBlockSize, size - done));
            hasher.update(block);
            if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) die("cannot write " + name);
        }
        std::fclose(out);
        realm_.patches.push_back(name);
        manifest_[name] = vl::PatchFeed{"1", size, hasher.finish_hex()};
        paths_.push_back(path);
    }

    // Managed files up to `count`, of 1 to 8 KiB each, 50 to a folder.
    void add_files_up_to(std::size_t count) {
        std::uniform_int_distribution<std::size_t> size(1024, 8192);
        for (std::size_t i = files_.size(); i < count; ++i) {
            char rel[64];
            std::snprintf(rel, sizeof rel, "Interface/AddOns/Set%04zu/file%02zu.txt", i / kFilesPerFolder,
                          i % kFilesPerFolder);
            const std::string bytes = random_bytes(size(gen_));
            vl::test::write_file(game_ / rel, bytes);
            files_.push_back({{"path", rel},
                              {"url", service_.url("/files/" + std::to_string(i))},
                              {"sha256", vl::sha256_hex(bytes)},
                              {"size", bytes.size()},
                              {"version", "1"}});
            paths_.push_back(game_ / rel);
        }
    }

    // Serves the documents a refresh fetches, and writes the list of the files for xargs.
    void publish() const {
        vl::ojson manifest = vl::ojson::object();
        for (const auto& [name, entry] : manifest_) manifest[name] = vl::to_json(entry);
        const vl::ojson feed = {{"realmlist", "logon.veskaroth.example"},
                                {"realms", vl::ojson::array({vl::to_json(realm_)})},
                                {"patchesUrl", service_.url("/patches/")},
                                {"emberlith", vl::ojson::object()},
                                {"files", files_}};
        service_.serve_file("/patches/launcher/launcher.json", feed.dump());
        service_.serve_file("/patches/manifest.json", manifest.dump());
        std::string list;
        for (const auto& path : paths_) list += path.string() + '\0';
        vl::test::write_file(folder_ / "files.list", list);
    }

    std::size_t file_count() const { return files_.size(); }

private:
    std::string random_bytes(std::size_t n) {
        std::string bytes(n, '\0');
        for (auto& c : bytes) c = static_cast<char>(gen_() & 0xff);
        return bytes;
    }

    fs::path folder_;
    fs::path game_;
    vl::test::HttpsServer& service_;
    vl::RealmDef realm_;
    vl::ojson files_ = vl::ojson::array();
    vl::PatchManifest manifest_;
    std::vector<fs::path> paths_;
    std::mt19937_64 gen_{7};
};

double run_walk(const fs::path& dir) {
    return run_tool({"find", dir.string(), "-type", "f", "-printf", "%s %T@\\n"});
}

double run_digests(const fs::path& list, std::size_t batch) {
    return run_tool(
        {"xargs", "-0", "-n", std::to_string(batch), "-a", list.string(), "openssl", "dgst", "-sha256"});
}

// Lists of tiny files and an empty folder, to time what starting the reference commands costs.
class StartUpProbe {
public:
    explicit StartUpProbe(fs::path scratch) : scratch_(std::move(scratch)) {
        fs::create_directories(scratch_ / "empty");
        std::string one, eleven;
        for (int i = 0; i < 11; ++i) {
            const fs::path file = scratch_ / ("tiny" + std::to_string(i));
            vl::test::write_file(file, "x");
            if (i == 0) one = file.string() + '\0';
            eleven += file.string() + '\0';
        }
        vl::test::write_file(scratch_ / "one.list", one);
        vl::test::write_file(scratch_ / "eleven.list", eleven);
    }

    // xargs starting one openssl, and starting eleven.
    double one_openssl() const { return run_digests(scratch_ / "one.list", 1); }
    double eleven_openssl() const { return run_digests(scratch_ / "eleven.list", 1); }
    double empty_walk() const { return run_walk(scratch_ / "empty"); }

private:
    fs::path scratch_;
};

struct Row {
    std::string what;
    std::size_t files = 0;
    StatusRun status;
    double openssl = 0;
    double walk = 0;
};

// Each figure is the best of the rounds, start-up times included; the reference commands' start-up,
// best of the rounds too, is then taken off.
Row measure(const ReadyFolder& ready, const StartUpProbe& probe, int rounds, std::string what) {
    constexpr double kNever = 1e9;
    Row row{std::move(what), ready.files().size(), {}, kNever, kNever};
    row.status.first = row.status.again = kNever;
    double one = kNever, eleven = kNever, empty = kNever;
    for (int round = 0; round < rounds; ++round) {
        const StatusRun run = run_status_process(ready.folder());
        if (round > 0 && run.answer_digest != row.status.answer_digest)
            die("the answer changed between rounds");
        row.status.first = std::min(row.status.first, run.first);
        row.status.again = std::min(row.status.again, run.again);
        row.status.again_read = std::max(row.status.again_read, run.again_read);
        row.status.rehashed = std::max(row.status.rehashed, run.rehashed);
        row.status.peak_kib = std::max(row.status.peak_kib, run.peak_kib);
        row.status.answer_digest = run.answer_digest;
        row.status.answer_bytes = run.answer_bytes;
        row.openssl = std::min(row.openssl, run_digests(ready.folder() / "files.list", kXargsBatch));
        row.walk = std::min(row.walk, run_walk(ready.game()));
        one = std::min(one, probe.one_openssl());
        eleven = std::min(eleven, probe.eleven_openssl());
        empty = std::min(empty, probe.empty_walk());
    }
    const double per_openssl = std::max(0.0, (eleven - one) / 10);
    const double batches = static_cast<double>((ready.files().size() + kXargsBatch - 1) / kXargsBatch);
    row.openssl -= (one - per_openssl) + batches * per_openssl;
    row.walk -= empty;
    return row;
}

void print(const std::vector<Row>& rows) {
    std::printf("%-18s %8s %8s %9s %8s %8s %8s %11s %8s %8s %7s  %s\n", "folder", "first s", "again s",
                "openssl s", "walk s", "1st/ossl", "again/wk", "again read", "rehashed", "peak MiB", "answer",
                "answer digest");
    for (const auto& r : rows) {
        // A walk over a handful of files is lost in the start-up taken off it.
        char walk[32] = "-", ratio[32] = "-";
        if (r.walk >= 0.001) {
            std::snprintf(walk, sizeof walk, "%.3f", r.walk);
            std::snprintf(ratio, sizeof ratio, "%.2f", r.status.again / r.walk);
        }
        std::printf("%-18s %8.3f %8.3f %9.3f %8s %8.2f %8s %11lld %8llu %8.1f %6zuK  %.16s\n", r.what.c_str(),
                    r.status.first, r.status.again, r.openssl, walk, r.status.first / r.openssl, ratio,
                    r.status.again_read, r.status.rehashed, static_cast<double>(r.status.peak_kib) / 1024,
                    r.status.answer_bytes >> 10, r.status.answer_digest.c_str());
    }
    std::printf(
        "goals: patches: first/openssl at most 1.10, again under 0.050 s; small files: first/openssl\n"
        "at most 1.3, again/walk at most 3, nothing rehashed, peak at most 150 MiB at 50,000 files\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == kChildFlag) return status_process(argv[2]);
    const fs::path folder = fs::absolute(argc > 1 ? argv[1] : "bench-status");
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2048;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    std::vector<std::size_t> counts;
    for (int i = 4; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
    if (counts.empty()) counts = {1000, 10000, 50000};
    std::sort(counts.begin(), counts.end());

    const StartUpProbe probe(folder / "start-up");
    vl::test::HttpsServer service;
    // The status processes read the settings from their environment, as the launcher does.
    ::setenv("VESKAROTH_ORIGIN", service.origin().c_str(), 1);
    ::setenv("VESKAROTH_CA_FILE", service.ca_file().c_str(), 1);
    std::vector<Row> rows;
    // A file changed within the last two seconds keeps no digest beyond one status; a real folder
    // is older than that.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::seconds(3)); };
    if (mib > 0) {
        ReadyFolder big(folder / "patches", service);
        for (int i = 0; i < kBigPatchCount; ++i) big.add_patch(mib * kBlockSize / kBigPatchCount);
        big.publish();
        settle();
        rows.push_back(measure(big, probe, rounds, std::to_string(mib) + " MiB of patches"));
    }
    ReadyFolder sweep(folder / "files", service);
    for (int i = 0; i < kSmallPatchCount; ++i) sweep.add_patch(kSmallPatchSize);
    for (const std::size_t count : counts) {
        sweep.add_files_up_to(count);
        sweep.publish();
        settle();
        rows.push_back(measure(sweep, probe, rounds, std::to_string(sweep.file_count()) + " files"));
    }
    fs::remove_all(folder);
    print(rows);
    return 0;
}
