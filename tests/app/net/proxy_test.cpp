// Requests through an https_proxy: the proxy's own answer to CONNECT never counts as the
// service's answer.

#include "app/login/api.hpp"
#include "app/net/download.hpp"
#include "app/net/fetch.hpp"
#include "core/sha256.hpp"
#include "tests/support/connect_proxy.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace vl {
namespace {

namespace fs = std::filesystem;

// Members are built in the order they are declared and destroyed in reverse. The settings are
// taken from the running server, and the environment is pointed at the proxy once its URL is
// known. The runtime goes first at the end, while servers and proxy still exist.
class ThroughAProxy : public ::testing::Test {
protected:
    // The page's error text of a download into `dir`, or "ok".
    std::string download(const Settings& s, const std::string& path, const std::string& body) {
        DownloadJob job;
        job.dest = dir / "patch-Z.MPQ";
        job.url = s.service_origin + path;
        // Hash and size are those of the expected body, not of what the server will send, so a
        // test can name a file that is never served.
        job.sha256 = sha256_hex(body);
        job.size = body.size();
        auto r = download_file(rt, s, job, {});
        return r ? "ok" : error_text_for_ui(r.error());
    }

    fs::path part() const { return part_path_for(dir / "patch-Z.MPQ"); }

    test::TempDir dir;
    test::HttpsServer server;
    Settings settings = server.settings();
    test::ConnectProxy proxy;
    test::ScopedProxyEnv env{proxy.url()};
    Runtime rt{2};
};

TEST_F(ThroughAProxy, AResumedDownloadKeepsItsPart) {
    const std::string body(20000, 'R');
    server.serve_file("/patches/patch-Z.MPQ", body);
    // A quarter of the file is already there, so the one request asks for byte 5000 onwards and
    // 15000 bytes remain.
    test::write_file(part(), body.substr(0, 5000));
    EXPECT_EQ(download(settings, "/patches/patch-Z.MPQ", body), "ok");
    EXPECT_EQ(test::read_file(dir / "patch-Z.MPQ"), body);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=5000-");
    EXPECT_EQ(proxy.connects(), 1u);
}

TEST_F(ThroughAProxy, RefusalsAndOutagesReadAsTheServiceGaveThem) {
    std::string gone_origin;
    {
        // The server ends with this block and only its origin is kept, which gives an address
        // whose service has gone.
        test::HttpsServer gone;
        gone_origin = gone.origin();
    }
    Settings gone = settings;
    gone.service_origin = gone_origin;
    server.serve_status("/patches/patch-Z.MPQ", 404, "none");
    test::write_file(part(), "earlier bytes");

    EXPECT_EQ(download(settings, "/patches/patch-Z.MPQ", "x"), "notPublished|patch-Z.MPQ");
    EXPECT_EQ(test::read_file(part()), "earlier bytes");
    EXPECT_EQ(download(gone, "/patches/patch-Z.MPQ", "x"), "offline|");
    EXPECT_EQ(test::read_file(part()), "earlier bytes");

    auto report = post_with_timeout(gone, std::chrono::seconds(30), gone_origin + "/api/launcher/reports",
                                    nlohmann::json::object());
    ASSERT_FALSE(report);
    EXPECT_EQ(error_text_for_ui(report.error()), "offline|");
    auto answer = api_post(gone, nlohmann::json::object(), gone_origin + "/api/launcher/login");
    ASSERT_FALSE(answer);
    EXPECT_EQ(error_text_for_ui(answer.error()), "offline|");
    // One CONNECT for each call: two downloads, the report and the login. The proxy was reached
    // even when the service was not.
    EXPECT_EQ(proxy.connects(), 4u);
}

} // namespace
} // namespace vl
