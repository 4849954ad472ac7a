// Downloads a 1 GiB file from a loopback HTTPS server with download_file and with the curl command
// line, into the same folder, and prints both throughputs and their ratio.
//
//     download_bench [output folder] [size in MiB]
//
// The folder defaults to "bench-download" in the working folder (so both write to the same disk);
// it is removed at the end. The server runs in a child process so that it takes no processor time
// from the client being measured.

#include "app/net/download.hpp"
#include "tests/support/https_server.hpp"

#include <openssl/evp.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t block_size = 1u << 20;

std::string hex(const unsigned char* md, unsigned len) {
    std::string out;
    char buf[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", md[i]);
        out += buf;
    }
    return out;
}

long max_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double run_curl(const std::string& url, const std::filesystem::path& ca, const std::filesystem::path& out) {
    std::vector<std::string> args = {"curl",      "-sS", "--fail",     "--cacert",
                                     ca.string(), "-o",  out.string(), url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start curl\n");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : "bench-download";
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    const std::uint64_t size = mib * block_size;

    std::string block(block_size, '\0');
    std::mt19937_64 gen(42);
    for (auto& c : block) c = static_cast<char>(gen() & 0xff);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (std::uint64_t i = 0; i < mib; ++i) EVP_DigestUpdate(ctx, block.data(), block.size());
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    const std::string digest = hex(md, len);

    // Child: serve until the parent closes its end of `hold`. Parent: learn the origin and CA file.
    int info[2], hold[2];
    if (pipe(info) != 0 || pipe(hold) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(info[0]);
        close(hold[1]);
        vl::test::HttpsServer server;
        server.get("/big.bin", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(size, "application/octet-stream",
                                     [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         const std::size_t at = offset % block_size;
                                         const std::size_t n = std::min<std::size_t>(length, block_size - at);
                                         return sink.write(block.data() + at, n);
                                     });
        });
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
    std::filesystem::create_directories(folder);
    const std::filesystem::path ca_file = folder / "test-ca.pem";
    vl::test::write_file(ca_file, message.substr(newline + 1));
    vl::Settings settings;
    settings.service_origin = origin;
    settings.extra_ca_file = ca_file;

    vl::Runtime runtime(2);
    vl::DownloadJob job;
    job.dest = folder / "launcher.bin";
    job.url = origin + "/big.bin";
    job.sha256 = digest;
    job.size = size;
    job.step = "bench";

    double best_curl = 1e9, best_ours = 1e9;
    const long rss_before = max_rss_kib();
    for (int round = 0; round < 3; ++round) {
        best_curl = std::min(best_curl, run_curl(job.url, ca_file, folder / "curl.bin"));
        std::filesystem::remove(folder / "curl.bin");
        const auto start = Clock::now();
        auto r = vl::download_file(runtime, settings, job, {});
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (!r) {
            std::fprintf(stderr, "download_file failed: %s\n", r.error().full_text().c_str());
            return 1;
        }
        best_ours = std::min(best_ours, took);
        std::filesystem::remove(job.dest);
    }
    std::filesystem::remove_all(folder);
    close(hold[1]);
    waitpid(child, nullptr, 0);

    const double mb = static_cast<double>(size) / 1e6;
    std::printf("size             %llu MiB (best of 3)\n", static_cast<unsigned long long>(mib));
    std::printf("curl             %8.1f MB/s\n", mb / best_curl);
    std::printf("download_file    %8.1f MB/s\n", mb / best_ours);
    std::printf("ratio            %8.2f (goal: at least 0.90)\n", best_curl / best_ours);
    std::printf("peak memory grew %8ld KiB during the downloads\n", max_rss_kib() - rss_before);
    return 0;
}
