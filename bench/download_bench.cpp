// Measures one verified download from a loopback HTTPS server against what the machine allows, in
// paired rounds of one run:
//   - ours:        download_file (receives, writes and checks the SHA-256);
//   - curl > disk: the curl command line writing the same file to the same folder (no hashing);
//   - curl > null: the curl command line throwing the body away, the transport limit;
//   - openssl:     `openssl dgst -sha256` over curl's file while it is in the page cache, the hash
//                  limit.
// Each round runs the three downloads in a rotating order; every figure is the best of the rounds.
// The limit is the slower of transport and hashing. Then a rate-limited download checks the
// limiter: its average rate and the highest rate over any second of its progress reports.
//
//     download_bench [output folder] [size in MiB] [rounds]
//
// The folder defaults to "bench-download" in the working folder (so all write to the same disk);
// it is removed at the end. The server runs in a child process so that it takes no processor time
// from the client being measured.

#include "app/net/download.hpp"
#include "bench/bench_tools.hpp"
#include "core/sha256.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/temp_dir.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

namespace fs = std::filesystem;
using vl::bench::Clock;
using vl::bench::run_tool;
using vl::bench::seconds_since;
constexpr std::size_t block_size = 1u << 20;
constexpr std::uint64_t limit_rate = 20u << 20;   // the rate limit that is checked, bytes per second
constexpr std::uint64_t limited_size = 60u << 20; // about three seconds at that rate

long max_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double run_curl(const std::string& url, const fs::path& ca, const fs::path& out) {
    return run_tool({"curl", "-sS", "--fail", "--cacert", ca.string(), "-o", out.string(), url});
}

double run_ours(vl::Runtime& runtime, const vl::Settings& settings, const vl::DownloadJob& job,
                const vl::DownloadProgressFn& progress = {}) {
    const auto start = Clock::now();
    auto r = vl::download_file(runtime, settings, job, progress);
    const double took = seconds_since(start);
    if (!r) {
        std::fprintf(stderr, "download_file failed: %s\n", r.error().full_text().c_str());
        std::exit(1);
    }
    fs::remove(job.dest);
    return took;
}

// The highest rate between two progress reports at least one second apart, taking for each report
// the first later one that is.
double highest_one_second_rate(const std::vector<std::pair<Clock::time_point, std::uint64_t>>& reports) {
    double highest = 0;
    std::size_t j = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        j = std::max(j, i + 1);
        while (j < reports.size() && reports[j].first - reports[i].first < std::chrono::seconds(1)) ++j;
        if (j == reports.size()) break;
        const double span = std::chrono::duration<double>(reports[j].first - reports[i].first).count();
        highest = std::max(highest, static_cast<double>(reports[j].second - reports[i].second) / span);
    }
    return highest;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? argv[1] : "bench-download";
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 512;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    const std::uint64_t size = mib * block_size;
    if (mib == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: download_bench [output folder] [size in MiB] [rounds]\n");
        return 2;
    }

    std::string block(block_size, '\0');
    std::mt19937_64 gen(42);
    for (auto& c : block) c = static_cast<char>(gen() & 0xff);
    const auto digest_of = [&](std::uint64_t bytes) {
        vl::Sha256 hasher;
        for (std::uint64_t at = 0; at < bytes; at += block_size)
            hasher.update(std::string_view(block).substr(0, std::min<std::uint64_t>(block_size, bytes - at)));
        return hasher.finish_hex();
    };

    // Child: serve until the parent closes its end of `hold`. Parent: learn the origin and CA file.
    int info[2], hold[2];
    if (pipe(info) != 0 || pipe(hold) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(info[0]);
        close(hold[1]);
        vl::test::HttpsServer server;
        const auto serve = [&](const std::string& path, std::uint64_t bytes) {
            server.get(path, [&block, bytes](const vl::test::LoggedRequest&, vl::test::Response& res) {
                res.set_content_provider(
                    bytes, "application/octet-stream",
                    [&block](std::size_t offset, std::size_t length, vl::test::DataSink& sink) {
                        const std::size_t at = offset % block_size;
                        const std::size_t n = std::min(length, block_size - at);
                        return sink.write(block.data() + at, n);
                    });
            });
        };
        serve("/big.bin", size);
        serve("/limited.bin", limited_size);
        const std::string ca_pem = vl::test::read_file(server.ca_file());
        const std::string message = server.origin() + "\n" + ca_pem;
        if (write(info[1], message.data(), message.size()) != static_cast<ssize_t>(message.size())) _exit(1);
        close(info[1]);
        char byte;
        while (read(hold[0], &byte, 1) > 0) {}
        _exit(0);
    }
    close(info[1]);
    close(hold[0]);
    std::string message;
    char buf[4096];
    for (ssize_t n; (n = read(info[0], buf, sizeof buf)) > 0;)
        message.append(buf, static_cast<std::size_t>(n));
    close(info[0]);
    const auto newline = message.find('\n');
    if (newline == std::string::npos) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const std::string origin = message.substr(0, newline);
    fs::create_directories(folder);
    const fs::path ca_file = folder / "test-ca.pem";
    vl::test::write_file(ca_file, message.substr(newline + 1));
    vl::Settings settings;
    settings.service_origin = origin;
    settings.extra_ca_file = ca_file;

    vl::Runtime runtime(2);
    vl::DownloadJob job;
    job.dest = folder / "launcher.bin";
    job.url = origin + "/big.bin";
    job.sha256 = digest_of(size);
    job.size = size;
    job.step = "bench";

    const fs::path curl_out = folder / "curl.bin";
    double ours = 1e9, curl_disk = 1e9, curl_null = 1e9, hashing = 1e9;
    const long rss_before = max_rss_kib();
    std::printf("round     ours  curl>disk  curl>null  openssl   (MB/s)\n");
    const double mb = static_cast<double>(size) / 1e6;
    for (int round = 0; round < rounds; ++round) {
        double t_ours = 0, t_disk = 0, t_null = 0, t_hash = 0;
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
            case 0:
                t_ours = run_ours(runtime, settings, job);
                break;
            case 1:
                t_disk = run_curl(job.url, ca_file, curl_out);
                t_hash = run_tool({"openssl", "dgst", "-sha256", curl_out.string()});
                fs::remove(curl_out);
                break;
            case 2:
                t_null = run_curl(job.url, ca_file, "/dev/null");
                break;
            }
        }
        std::printf("%5d %8.1f %10.1f %10.1f %8.1f\n", round + 1, mb / t_ours, mb / t_disk, mb / t_null,
                    mb / t_hash);
        ours = std::min(ours, t_ours);
        curl_disk = std::min(curl_disk, t_disk);
        curl_null = std::min(curl_null, t_null);
        hashing = std::min(hashing, t_hash);
    }
    const long rss_grew = max_rss_kib() - rss_before;

    vl::DownloadJob limited = job;
    limited.url = origin + "/limited.bin";
    limited.size = limited_size;
    limited.sha256 = digest_of(limited_size);
    limited.limit = limit_rate;
    std::vector<std::pair<Clock::time_point, std::uint64_t>> reports;
    const double limited_took = run_ours(runtime, settings, limited, [&](const vl::DownloadProgress& p) {
        if (p.speed != 0) reports.emplace_back(Clock::now(), p.done);
    });

    fs::remove_all(folder);
    close(hold[1]);
    waitpid(child, nullptr, 0);

    const double limit = std::max(curl_null, hashing);
    const double mib_s = static_cast<double>(limit_rate) / static_cast<double>(1u << 20);
    std::printf("\nsize             %llu MiB, best of %d rounds\n", static_cast<unsigned long long>(mib),
                rounds);
    std::printf("download_file    %8.1f MB/s\n", mb / ours);
    std::printf("curl > disk      %8.1f MB/s\n", mb / curl_disk);
    std::printf("curl > /dev/null %8.1f MB/s  (transport limit)\n", mb / curl_null);
    std::printf("openssl sha256   %8.1f MB/s  (hash limit)\n", mb / hashing);
    std::printf("ours / limit     %8.2f  (goal: at least 0.90)\n", limit / ours);
    std::printf("ours / curl>disk %8.2f  (goal: at least 1.00)\n", curl_disk / ours);
    std::printf("peak memory grew %8ld KiB during the downloads (goal: under 16384)\n", rss_grew);
    std::printf("rate limit       %8.2f MiB/s: average %.2f MiB/s (%+.1f %%), highest second %.2f MiB/s\n",
                mib_s, static_cast<double>(limited_size) / limited_took / (1u << 20),
                (static_cast<double>(limited_size) / limited_took / static_cast<double>(limit_rate) - 1) *
                    100,
                highest_one_second_rate(reports) / (1u << 20));
    return 0;
}
