/*
 * Runs downloads against an HTTPS server inside the test process and checks three things: the
 * files left on disk, the requests the server logged and the progress events. A job is built from
 * a body, whose digest and length become the expected ones, and its outcome is reduced to one
 * short text. The part file beside the destination carries progress from one run to the next, so
 * many tests write one first or run the same job twice, and the order of those steps matters. The
 * progress meter and the part's file name are also tested alone, without a server.
 */
#include "app/net/download.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <random>

namespace vl {
namespace {

using std::chrono_literals::operator""h;
using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""ns;
using std::chrono_literals::operator""s;
namespace fs = std::filesystem;

// Gives lower-case hex, two digits for each byte, so 64 characters for SHA-256.
// DigestCaseAndBlanks relies on the lower case when it turns the letters into capitals.
std::string sha256_hex(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    std::string out;
    // Room for two hex digits and the terminating null that snprintf adds.
    char buf[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", md[i]);
        out += buf;
    }
    return out;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// run. One number is drawn for each byte, so with equal seeds a shorter result is the beginning of
// a longer one. A test that needs unrelated bytes must pass another seed.
std::string random_bytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xff);
    return out;
}

class Download : public ::testing::Test {
protected:
    // The body given here sets the expected digest and size; it need not be what the server sends,
    // and some tests pass a different one to force a mismatch. The file name also becomes the
    // job's name, which appears in texts such as "damaged|patch-Z.MPQ". The "download" folder is
    // not created here, so a successful run has to make it.
    DownloadJob job_for(const std::string& path, const std::string& body,
                        const std::string& file = "patch-Z.MPQ") {
        DownloadJob job;
        job.dest = dir / "download" / file;
        job.url = server.url(path);
        job.sha256 = sha256_hex(body);
        job.size = body.size();
        // The job points at the fixture's flag, so a test can ask for a pause before a run or from
        // inside its progress callback.
        job.pause_flag = &pause;
        job.step = "patch";
        job.name = file;
        // Index and count differ, so the check of the last event would notice if the two were
        // swapped.
        job.index = 2;
        job.count = 5;
        return job;
    }

    // The page's error text, or "ok".
    std::string run(const DownloadJob& job) {
        // Both vectors grow together, so times[i] belongs to events[i]. Neither is cleared here: a
        // second run in the same test appends to what the first one left.
        auto r = download_file(rt, settings, job, [&](const DownloadProgress& p) {
            events.push_back(p);
            times.push_back(std::chrono::steady_clock::now());
        });
        // An error reads as a code, a bar and a detail that may be empty, as in "paused|".
        return r ? "ok" : error_text_for_ui(r.error());
    }

    test::HttpsServer server;
    // Members are initialised in the order they are declared, so the server has to stand above the
    // settings taken from it.
    Settings settings = server.settings();
    Runtime rt{2};
    test::TempDir dir;
    std::atomic<bool> pause{false};
    std::vector<DownloadProgress> events;
    std::vector<std::chrono::steady_clock::time_point> times;
};

TEST(PartPath, ReplacesTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/g/Data/patch-Z.MPQ", "/g/Data/patch-Z.part"},
        {"/g/Emberlith-1.2.3.4.zip", "/g/Emberlith-1.2.3.4.part"},
        {"/g/9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
         "/g/9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08.part"},
        {"/g/.hidden", "/g/.hidden.part"},
        {"plain", "plain.part"},
    };
    for (const auto& [dest, part] : cases) EXPECT_EQ(part_path_for(dest), fs::path(part)) << dest;
}

TEST(ProgressMeter, ReportsStrictlyAfter200Milliseconds) {
    // The instants are made up instead of read from the clock, so nothing sleeps and a step of 1
    // ns is exact.
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    ProgressMeter meter(t0);
    EXPECT_FALSE(meter.sample(t0 + 200ms, 100));
    auto first = meter.sample(t0 + 200ms + 1ns, 100);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 0u); // one sample: no speed yet
    // Exactly 200 ms after the last report, which is not yet enough.
    EXPECT_FALSE(meter.sample(t0 + 400ms + 1ns, 150));
    auto second = meter.sample(t0 + 1200ms + 1ns, 1100);
    ASSERT_TRUE(second);
    // From 100 to 1100 bytes in the 1 s since the last reported sample: 1000 bytes a second.
    EXPECT_EQ(*second, 1000u);
}

// Speed is the bytes gained since the oldest kept sample, divided by the time since then. At 15 s
// that is (17000 - 10000) / 4 = 1750. At 15.5 s the sample from 11 s has gone, so (18000 - 14000)
// / 3.5 = 1142.8, cut to 1142. The samples are at least half a second apart, so each call reports
// and its result can be dereferenced.
TEST(ProgressMeter, SpeedWindowKeepsThreeSamplesAndAboutFourSeconds) {
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    ProgressMeter meter(t0);
    ASSERT_TRUE(meter.sample(t0 + 1s, 0));
    // Two samples only: the old one stays whatever its age.
    EXPECT_EQ(*meter.sample(t0 + 11s, 10000), 1000u);
    // Three samples; the oldest is 10 s old and is dropped, then two remain.
    EXPECT_EQ(*meter.sample(t0 + 12s, 14000), 4000u);
    // Samples at 11, 12, 15: the oldest is exactly 4 s old and stays.
    EXPECT_EQ(*meter.sample(t0 + 15s, 17000), 1750u);
    // Samples at 11, 12, 15, 15.5: 11 is more than 4 s old, 12 is not.
    EXPECT_EQ(*meter.sample(t0 + 15500ms, 18000), 1142u);
}

TEST(ProgressMeter, SpeedConversionSaturates) {
    EXPECT_EQ(speed_to_u64(1.9), 1u);
    EXPECT_EQ(speed_to_u64(1e30), std::numeric_limits<std::uint64_t>::max());
    // This is 2^64, one more than the largest 64-bit value. That largest value itself rounds up to
    // 2^64 as a double, so a plain "greater than the maximum" test would let this one through.
    EXPECT_EQ(speed_to_u64(18446744073709551616.0), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(speed_to_u64(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(speed_to_u64(-5.0), 0u);
}

// The four refused URLs are another host, the right host over http, the origin without a path, and
// the origin with a 0 added to its port. The last one begins with the origin's full text, so
// comparing the beginning alone would accept it.
TEST_F(Download, RefusesUrlsOutsideTheService) {
    const std::string body = "x";
    for (const std::string& url :
         std::vector<std::string>{"https://other.example/patch-Z.MPQ", "http" + server.url("/p").substr(5),
                                  server.origin(), server.origin() + "0/p"}) {
        DownloadJob job = job_for("/p", body);
        job.url = url;
        EXPECT_EQ(run(job), "badPackage|" + url);
    }
    // The refusal comes before any folder is made or any request is sent.
    EXPECT_FALSE(fs::exists(dir / "download"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Download, FreshDownloadIsVerifiedAndRenamed) {
    const std::string body = random_bytes(300000);
    server.serve_file("/patches/patch-Z.MPQ", body);
    DownloadJob job = job_for("/patches/patch-Z.MPQ", body);
    ASSERT_EQ(run(job), "ok");
    EXPECT_EQ(test::read_file(job.dest), body);
    EXPECT_FALSE(fs::exists(part_path_for(job.dest)));
    ASSERT_EQ(server.requests().size(), 1u);
    // Without a part there is nothing to resume, so the whole file is asked for.
    EXPECT_EQ(server.requests()[0].header("Range"), "");
    ASSERT_FALSE(events.empty());
    const auto& last = events.back();
    EXPECT_EQ(last.step, "patch");
    EXPECT_EQ(last.name, "patch-Z.MPQ");
    EXPECT_EQ(last.done, body.size());
    EXPECT_EQ(last.total, body.size());
    EXPECT_EQ(last.speed, 0u);
    EXPECT_EQ(last.index, 2u);
    EXPECT_EQ(last.count, 5u);
}

// A part of 1000 bytes makes the request start at offset 1000. The result can be "ok" only if the
// digest covers the bytes already on disk as well as the new ones. The older file at the
// destination is replaced.
TEST_F(Download, ResumesWithRange) {
    const std::string body = random_bytes(200000);
    server.serve_file("/patches/patch-Z.MPQ", body);
    DownloadJob job = job_for("/patches/patch-Z.MPQ", body);
    test::write_file(part_path_for(job.dest), body.substr(0, 1000));
    test::write_file(job.dest, "old version");
    ASSERT_EQ(run(job), "ok");
    EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=1000-");
    EXPECT_EQ(test::read_file(job.dest), body);
    EXPECT_EQ(events.back().done, body.size());
}

// The part holds 6000 bytes where 5000 are expected, so there is nothing left to ask for and the
// download starts from zero. Seed 9 keeps the part from beginning with the body's own bytes.
TEST_F(Download, AWholePartIsNotResumed) {
    const std::string body = random_bytes(5000);
    server.serve_file("/patches/patch-Z.MPQ", body);
    DownloadJob job = job_for("/patches/patch-Z.MPQ", body);
    test::write_file(part_path_for(job.dest), random_bytes(6000, 9));
    ASSERT_EQ(run(job), "ok");
    EXPECT_EQ(server.requests().at(0).header("Range"), "");
    EXPECT_EQ(test::read_file(job.dest), body);
}

// The part is 25 bytes long and a range from 25 is requested, but the server sends the whole body.
// The part must then be emptied first; appending would leave 100025 bytes with a wrong digest.
TEST_F(Download, RestartsWhenRangeIsIgnored) {
    const std::string body = random_bytes(100000);
    server.serve_ignoring_range("/patches/patch-Z.MPQ", body);
    DownloadJob job = job_for("/patches/patch-Z.MPQ", body);
    test::write_file(part_path_for(job.dest), "not the start of the file");
    ASSERT_EQ(run(job), "ok");
    EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=25-");
    EXPECT_EQ(test::read_file(job.dest), body);
}

TEST_F(Download, CorruptedPartIsDamagedThenStartsOver) {
    const std::string body = random_bytes(50000);
    server.serve_file("/patches/patch-Z.MPQ", body);
    DownloadJob job = job_for("/patches/patch-Z.MPQ", body);
    test::write_file(part_path_for(job.dest), std::string(1000, 'x'));
    EXPECT_EQ(run(job), "damaged|patch-Z.MPQ");
    // If the part stayed, the next run would resume after the same wrong 1000 bytes and fail
    // again. Removing it lets the second run succeed without a range.
    EXPECT_FALSE(fs::exists(part_path_for(job.dest)));
    EXPECT_FALSE(fs::exists(job.dest));
    ASSERT_EQ(run(job), "ok");
    EXPECT_EQ(server.requests().at(1).header("Range"), "");
    EXPECT_EQ(test::read_file(job.dest), body);
}

// The digest is compared without regard to the case of its letters, but a trailing blank is not
// trimmed and counts as a mismatch. A matching digest is not enough either when the size differs.
TEST_F(Download, DigestCaseAndBlanks) {
    const std::string body = random_bytes(1000);
    server.serve_file("/f", body);
    DownloadJob job = job_for("/f", body);
    for (auto& c : job.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(run(job), "ok");
    job.sha256 = sha256_hex(body) + " ";
    EXPECT_EQ(run(job), "damaged|patch-Z.MPQ");
    job.sha256 = sha256_hex(body);
    job.size = body.size() + 1; // the whole body arrives but is shorter than expected
    EXPECT_EQ(run(job), "damaged|patch-Z.MPQ");
}

TEST_F(Download, PauseKeepsTheFirstChunkAndResumes) {
    const std::string body = random_bytes(4000);
    // However long the answer takes to come (a busy machine, a slow handshake), its first chunk is kept.
    for (const auto held : {0ms, 700ms}) {
        SCOPED_TRACE(held.count());
        // Each round has its own path and file name, so the second round does not find the part or
        // the finished file of the first.
        const std::string name = std::to_string(held.count());
        server.serve_slowly("/slow-" + name, body, 1000, 300ms, held);
        DownloadJob job = job_for("/slow-" + name, body, "patch-" + name + ".MPQ");
        // The pause is already wanted when the run begins, and the first 1000 bytes are still
        // written before it ends.
        pause = true;
        EXPECT_EQ(run(job), "paused|");
        EXPECT_EQ(test::read_file(part_path_for(job.dest)), body.substr(0, 1000));
        EXPECT_FALSE(fs::exists(job.dest));

        pause = false;
        // Gives the same path a prompt answer, so the second run can fetch the remaining 3000
        // bytes.
        server.serve_file("/slow-" + name, body);
        ASSERT_EQ(run(job), "ok");
        EXPECT_EQ(server.requests().back().header("Range"), "bytes=1000-");
        EXPECT_EQ(test::read_file(job.dest), body);
    }
}

// The counterpart of the test above: an answer 700 ms late is waited for, but one held back for an
// hour is given up, and no part is created.
TEST_F(Download, APauseEndsADownloadWhoseAnswerNeverComes) {
    const std::string body = random_bytes(4000);
    server.serve_slowly("/silent", body, 1000, 300ms, 1h);
    DownloadJob job = job_for("/silent", body);
    pause = true;
    EXPECT_EQ(run(job), "paused|");
    EXPECT_FALSE(fs::exists(part_path_for(job.dest)));
}

// The body comes in 64 pieces of 64 KiB, 20 ms apart, so it takes more than a second. The callback
// asks for the pause at its first report with bytes in it, well before the end.
TEST_F(Download, APauseMidwayLeavesEveryReceivedByteInThePart) {
    const std::string body = random_bytes(4 << 20);
    server.serve_slowly("/slow", body, 64 * 1024, 20ms);
    DownloadJob job = job_for("/slow", body);
    std::uint64_t reported = 0;
    auto r = download_file(rt, settings, job, [&](const DownloadProgress& p) {
        reported = p.done;
        if (p.done > 0) pause = true;
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text_for_ui(r.error()), "paused|");
    const std::string part = test::read_file(part_path_for(job.dest));
    ASSERT_GT(reported, 0u);
    // Bytes may still arrive between the last report and the stop, so the part can be longer than
    // reported but not shorter.
    EXPECT_GE(part.size(), reported);
    ASSERT_LT(part.size(), body.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print the binary contents on a failure.
    EXPECT_TRUE(part == body.substr(0, part.size()));

    pause = false;
    server.serve_file("/slow", body);
    ASSERT_EQ(run(job), "ok");
    EXPECT_EQ(server.requests().at(1).header("Range"), "bytes=" + std::to_string(part.size()) + "-");
    EXPECT_EQ(test::read_file(job.dest), body);
}

TEST_F(Download, RefusalAndOutageLeaveThePartAlone) {
    const std::string part_bytes = "earlier bytes";
    server.serve_status("/missing", 404, "no such file");
    DownloadJob job = job_for("/missing", "whatever it is");
    test::write_file(part_path_for(job.dest), part_bytes);
    // The text sent with the 404 must not end up in the part.
    EXPECT_EQ(run(job), "notPublished|patch-Z.MPQ");
    EXPECT_EQ(test::read_file(part_path_for(job.dest)), part_bytes);

    std::string gone_origin;
    {
        // This server lives just inside the block. Afterwards its port has no listener, though the
        // origin is still well formed.
        test::HttpsServer gone;
        gone_origin = gone.origin();
    }
    // The origin in the settings has to change along with the URL, or the job would be refused as
    // "badPackage" before any connection was tried.
    settings.service_origin = gone_origin;
    job.url = gone_origin + "/missing";
    EXPECT_EQ(run(job), "offline|");
    EXPECT_EQ(test::read_file(part_path_for(job.dest)), part_bytes);
    EXPECT_TRUE(events.empty());
}

TEST_F(Download, AnEmptyBodyStillTruncatesThePart) {
    server.get("/empty", [](const test::LoggedRequest&, test::Response& res) {
        res.status = 200;
        res.set_header("Content-Length", "0");
    });
    DownloadJob job = job_for("/empty", "");
    // Zero stands for an unknown size, not for an empty file. The part of 11 bytes is therefore
    // not taken for a whole one, and a range is requested. The answer is a 200 without any data,
    // so the part has to be emptied even though no piece arrives to trigger it.
    job.size = 0;
    test::write_file(part_path_for(job.dest), "stale bytes");
    ASSERT_EQ(run(job), "ok");
    EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=11-");
    EXPECT_EQ(test::read_file(job.dest), "");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].total, 1u); // nothing known: total 0 becomes 1
}

// With a job size of 0 the total stays 1 while done counts the real bytes, so done can exceed
// total: here 3000 against 1.
TEST_F(Download, UnknownSizeReportsTotalOne) {
    const std::string body = random_bytes(3000);
    server.serve_ignoring_range("/chunked", body);
    DownloadJob job = job_for("/chunked", body);
    job.size = 0;
    ASSERT_EQ(run(job), "ok");
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(e.total, 1u);
    EXPECT_EQ(events.back().done, body.size());
}

// The job expects 10000 bytes and the first piece alone has 65536, so the transfer can be ended at
// once instead of running for as long as the server sends.
TEST_F(Download, AnOverlongBodyIsStoppedEarly) {
    auto sent = server.serve_endless("/endless", random_bytes(64 * 1024));
    DownloadJob job = job_for("/endless", random_bytes(10000));
    EXPECT_EQ(run(job), "damaged|patch-Z.MPQ");
    EXPECT_FALSE(fs::exists(part_path_for(job.dest)));
    // A loose bound, since the server can fill socket buffers before it notices that the client
    // has gone.
    EXPECT_LT(sent->load(), 64u << 20);
}

TEST_F(Download, ADropInsideTheBodyIsTheClientsError) {
    const std::string body = random_bytes(100000);
    server.serve_dropping("/drop", body, 30000);
    DownloadJob job = job_for("/drop", body);
    // The progress callback may be empty.
    auto r = download_file(rt, settings, job, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().find_coded(), nullptr) << r.error().full_text();
    // What arrived stays for the next run.
    EXPECT_EQ(test::read_file(part_path_for(job.dest)), body.substr(0, 30000));
}

TEST_F(Download, AFailedWriteEndsTheTransferWithTheSystemsError) {
    const std::string piece = random_bytes(64 * 1024);
    auto sent = server.serve_endless("/endless", piece);
    // A known size ends the transfer even if the error were lost.
    DownloadJob job = job_for("/endless", "unknown");
    job.size = 8 << 20;
    // A file size limit makes the part's writes fail past it, as a full disk would.
    constexpr rlim_t cap = (1u << 20) + 1000;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process. When it is ignored, a write past the limit fails
    // with EFBIG instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = before;
    // Lowering just the soft limit lets the process raise it again without special rights.
    capped.rlim_cur = cap;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    auto r = download_file(rt, settings, job, {});
    // The limit applies to all files this process writes, so it is lifted right after the
    // download, before a failed check can leave the test. The signal handler comes back after
    // that.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().find_coded(), nullptr) << r.error().full_text();
    EXPECT_NE(r.error().full_text().find(std::strerror(EFBIG)), std::string::npos) << r.error().full_text();
    EXPECT_LT(sent->load(), 64u << 20);
    const std::string part = test::read_file(part_path_for(job.dest));
    // The write that crosses the limit is cut to what still fits, so the part is filled exactly:
    // 16 whole pieces of 65536 bytes and 1000 bytes of the next.
    ASSERT_EQ(part.size(), cap);
    std::string stream;
    while (stream.size() < cap) stream += piece;
    EXPECT_TRUE(part == stream.substr(0, cap));
}

TEST_F(Download, ABodyThatStallsEndsAsTheClientsTimeOutWithThePartKept) {
    const std::string body = random_bytes(5000);
    // The first 1000 bytes, then silence until the service stops.
    server.serve_slowly("/stalls", body, 1000, 1h);
    DownloadJob job = job_for("/stalls", body);
    job.stall_timeout = 700ms;
    const auto start = std::chrono::steady_clock::now();
    auto r = download_file(rt, settings, job, {});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().find_coded(), nullptr) << r.error().full_text();
    EXPECT_NE(r.error().full_text().find("timed out"), std::string::npos) << r.error().full_text();
    // The silence has to last the full 700 ms before the run gives up; the upper bound shows that
    // no much longer time-out ended it.
    EXPECT_GE(took, 700ms);
    EXPECT_LT(took, 10s);
    EXPECT_EQ(test::read_file(part_path_for(job.dest)), body.substr(0, 1000));
}

// The job's own URL must belong to the service, but a redirect from there may lead to another
// host.
TEST_F(Download, FollowsARedirectToAnotherHost) {
    const std::string body = random_bytes(3000);
    // The test certificate also names localhost: a download host on another origin.
    const std::string other = "https://localhost:" + server.origin().substr(server.origin().rfind(':') + 1);
    server.serve_file("/cdn/patch-Z.MPQ", body);
    // The address is captured by value because the server belongs to the fixture and outlives this
    // test's local variables.
    server.get("/patches/patch-Z.MPQ", [other](const test::LoggedRequest&, test::Response& res) {
        res.set_redirect(other + "/cdn/patch-Z.MPQ", 302);
    });
    EXPECT_EQ(run(job_for("/patches/patch-Z.MPQ", body)), "ok");
    EXPECT_EQ(server.hits("/cdn/patch-Z.MPQ"), 1u);
}

TEST_F(Download, RateLimitWaitsForTheWantedDuration) {
    const std::string body = random_bytes(5000);
    // Timed from the moment the server answers, so a slow TLS handshake does not count.
    std::atomic<std::chrono::steady_clock::rep> answered{0};
    server.get("/limited", [&](const test::LoggedRequest&, test::Response& res) {
        // Runs on a server thread. The instant is kept as a tick count so that it fits in an
        // atomic, and is turned back into a time point below.
        answered = std::chrono::steady_clock::now().time_since_epoch().count();
        res.set_content(body, "application/octet-stream");
    });
    DownloadJob job = job_for("/limited", body);
    // At 1000 bytes a second, 5000 bytes should take 5 s; the checks allow half a second less and
    // one second more.
    job.limit = 1000;
    ASSERT_EQ(run(job), "ok");
    const auto took =
        std::chrono::steady_clock::now() -
        std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(answered.load()));
    EXPECT_GE(took, 4500ms);
    EXPECT_LE(took, 6s);
}

TEST_F(Download, ProgressEventsFollowTheRules) {
    const std::string body = random_bytes(12000);
    // Pieces 130 ms apart: an event falls due about 260 ms after the last one. With 100 ms the
    // due piece would arrive right at the 200 ms edge, where the instants taken here (after the
    // meter's own) could differ from the meter's by a scheduling delay and read as 200 ms or less.
    server.serve_slowly("/slow", body, 1000, 130ms);
    DownloadJob job = job_for("/slow", body);
    ASSERT_EQ(run(job), "ok");
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().speed, 0u); // the first report has one sample
    // The last event is left out because it is sent when the download ends, whether or not 200 ms
    // have passed, and with a speed of 0.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_GT(times[i] - times[i - 1], 200ms);
        EXPECT_GE(events[i].done, events[i - 1].done);
        EXPECT_GT(events[i].speed, 0u);
        EXPECT_EQ(events[i].total, body.size());
    }
    EXPECT_EQ(events.back().done, body.size());
    EXPECT_EQ(events.back().speed, 0u);
}

TEST_F(Download, LocalFileErrors) {
    const std::string body = "content";
    server.serve_file("/f", body);
    DownloadJob job = job_for("/f", body);
    // A file where the destination's folder should be.
    test::write_file(dir / "blocked", "");
    job.dest = dir / "blocked" / "patch-Z.MPQ";
    auto r = download_file(rt, settings, job, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().find_coded(), nullptr);
    // The folder cannot be made because a plain file has its name, and the run fails before asking
    // the server for anything.
    EXPECT_TRUE(server.requests().empty());

    // A non-empty folder where the destination should be: the verified part cannot take its place.
    job.dest = dir / "download" / "patch-Z.MPQ";
    test::write_file(job.dest / "inside", "x");
    const std::string text = run(job);
    // What follows the colon is the system's own wording, so just the beginning is compared.
    EXPECT_TRUE(text.starts_with("other|cannot write " + job.dest.string() + ": ")) << text;
    EXPECT_EQ(test::read_file(part_path_for(job.dest)), body);
}

} // namespace
} // namespace vl
