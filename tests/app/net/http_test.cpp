/*
 * Checks the HTTPS client, the JSON fetch and the report POST against a test server, and the URLs
 * built from the service's origin. A test registers an answer for a path, makes the call, then
 * compares the result and often the server's own log, which shows whether a request got through at
 * all. Failures take two forms: the fetch gives errors without a code, while the POST gives coded
 * ones that can be shown on the page. What decides between the POST's codes is whether a status
 * arrived before the failure.
 */
#include "app/net/endpoints.hpp"
#include "app/net/fetch.hpp"
#include "app/net/http_client.hpp"
#include "synth/tls_identity.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/round_trips.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unix_time.hpp"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <chrono>

namespace vl {
namespace {

class Http : public ::testing::Test {
protected:
    test::HttpsServer server;
    // Taken from the server declared above, so these two members must keep their order. The
    // settings also name the authority that signed the server's certificate.
    Settings settings = server.settings();
};

TEST_F(Http, FetchJsonSendsTimeAndUserAgent) {
    server.serve_status("/patches/launcher/launcher.json", 200, R"({"b":1,"a":[true]})", "application/json");
    // The clock is read on both sides of the call, so the check holds even if the second changes
    // in between.
    const std::int64_t before = test::unix_now();
    auto doc = fetch_json(settings, server.url("/patches/launcher/launcher.json"));
    const std::int64_t after = test::unix_now();
    ASSERT_TRUE(doc) << doc.error().full_text();
    // Parsed objects are compared, so the different order of the keys does not matter.
    EXPECT_EQ(*doc, nlohmann::json::parse(R"({"a":[true],"b":1})"));
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].header("User-Agent"), "VeskarothLauncher/0.1.0");
    // Stops the test here if the parameter is absent, since the lookup below dereferences what it
    // finds.
    ASSERT_EQ(log[0].params.count("t"), 1u);
    const std::int64_t t = std::stoll(log[0].params.find("t")->second);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

// Each answer fails for a different reason: a 404 although its body is valid JSON, an empty body,
// HTML, and a second value after a complete first one.
TEST_F(Http, FetchJsonFailures) {
    server.serve_status("/missing.json", 404, R"({"error":"nope"})", "application/json");
    server.serve_status("/empty.json", 200, "");
    server.serve_status("/html.json", 200, "<html></html>", "text/html");
    server.serve_status("/trailing.json", 200, "{} {}", "application/json");
    for (const char* path : {"/missing.json", "/empty.json", "/html.json", "/trailing.json"}) {
        auto doc = fetch_json(settings, server.url(path));
        ASSERT_FALSE(doc) << path;
        // The client's own error: no code for the page to show.
        EXPECT_EQ(doc.error().find_coded(), nullptr) << path;
    }
}

TEST_F(Http, HttpsOnlyEvenThroughRedirects) {
    server.serve_status("/feed.json", 200, "{}", "application/json");
    server.redirect_to_plain("/moved.json", "/feed.json");
    // One address is plain http from the start, the other is https and redirects to http. The
    // count of plain hits shows that no unencrypted request was sent, and the single hit on
    // "/moved.json" shows that the redirect itself was received and then refused.
    EXPECT_FALSE(fetch_json(settings, server.plain_url("/feed.json")));
    EXPECT_FALSE(fetch_json(settings, server.url("/moved.json")));
    EXPECT_EQ(server.plain_hits(), 0u);
    EXPECT_EQ(server.hits("/moved.json"), 1u);
    // The downgrade counts as a failure before any status arrived.
    auto posted = post_with_timeout(settings, std::chrono::seconds(30), server.url("/moved.json"),
                                    nlohmann::json::object());
    ASSERT_FALSE(posted);
    EXPECT_TRUE(posted.error().has_code("offline"));
    EXPECT_EQ(server.plain_hits(), 0u);
}

TEST_F(Http, RedirectsBetweenHttpsUrlsAreFollowed) {
    server.serve_status("/new.json", 200, R"([1])", "application/json");
    // Sends an absolute https address, so the only difference from the refused redirect above is
    // the scheme it leads to.
    server.get("/old.json", [&](const test::LoggedRequest&, test::Response& res) {
        res.set_redirect(server.url("/new.json"), 302);
    });
    auto doc = fetch_json(settings, server.url("/old.json"));
    ASSERT_TRUE(doc) << doc.error().full_text();
    EXPECT_EQ(*doc, nlohmann::json::parse("[1]"));
}

// An answer held back until the client acknowledges its headers costs an exchange 40 ms or more: at
// least fifteen of twenty answers on kept-alive connections would wait (the last of a connection's
// five goes out as the server closes it), 600 ms in all.
TEST_F(Http, BothTestServersAnswerWithoutWaitingForAnAcknowledgement) {
    server.serve_status("/small.json", 200, "{}", "application/json");
    // The bound is ten delays, below the fifteen or more that waiting answers would cost. It
    // leaves the other exchanges room on a busy machine.
    for (const std::string& url : {server.url("/small.json"), server.plain_url("/small.json")}) {
        EXPECT_LT(test::time_answers_on_kept_connections(url, server.ca_file(), 20), 10 * test::kDelayedAck)
            << url;
    }
}

TEST_F(Http, TheTestAuthorityIsTrustedOnlyThroughTheSetting) {
    server.serve_status("/feed.json", 200, "{}", "application/json");
    Settings without_ca = server.settings();
    // Without this file the certificate's signer is unknown and the TLS handshake fails. No
    // request is sent, so the server counts no hit, and the POST reports "offline" because no
    // status arrived.
    without_ca.extra_ca_file.clear();
    EXPECT_FALSE(fetch_json(without_ca, server.url("/feed.json")));
    auto posted = post_with_timeout(without_ca, std::chrono::seconds(30), server.url("/feed.json"),
                                    nlohmann::json::object());
    ASSERT_FALSE(posted);
    EXPECT_TRUE(posted.error().has_code("offline"));
    EXPECT_EQ(server.hits("/feed.json"), 0u);

    // The same address works with the setting in place, so the failures above come from the
    // certificate and not from the server.
    EXPECT_TRUE(fetch_json(settings, server.url("/feed.json")));
}

TEST_F(Http, TheServerCertificateIsGivenOnlyOnceVerified) {
    // A 404 is enough here: the certificate belongs to the connection, whatever status the request
    // gets.
    server.serve_status("/", 404, "");
    auto client = http_client(settings);
    ASSERT_TRUE(client);
    auto pem = client->server_certificate(server.url("/"));
    ASSERT_TRUE(pem) << pem.error().full_text();
    // The BIO reads straight from the text's memory without copying it, so pem has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())),
                                                  BIO_free);
    // PEM_read_bio_X509 returns a new certificate that the caller must free, which the Cert takes
    // over.
    synth::Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(cert);
    // The server's own certificate, signed by the test authority (not the authority itself).
    const synth::Cert ca = synth::read_cert_pem(server.ca_file());
    EXPECT_EQ(X509_verify(cert.get(), X509_get0_pubkey(ca.get())), 1);
    // A self-signed authority would also pass the signature check against its own key, so the two
    // certificates must be shown to differ.
    EXPECT_NE(X509_cmp(cert.get(), ca.get()), 0);
    // The client still makes ordinary requests afterwards.
    server.serve_status("/feed.json", 200, "{}", "application/json");
    auto answer = client->get(server.url("/feed.json"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "{}");

    Settings without_ca = settings;
    without_ca.extra_ca_file.clear();
    auto untrusted = http_client(without_ca);
    // The client can be built without the authority; it is the request for the certificate that
    // fails, because the server could not be verified.
    ASSERT_TRUE(untrusted);
    EXPECT_FALSE(untrusted->server_certificate(server.url("/")));
}

// A file that is missing and a file that holds no certificate both fail when the client is built,
// not later at the first request.
TEST_F(Http, AnUnreadableCaFileFailsTheClient) {
    test::TempDir dir;
    Settings s = server.settings();
    s.extra_ca_file = dir / "none.pem";
    EXPECT_FALSE(http_client(s));
    test::write_file(dir / "empty.pem", "not a certificate");
    s.extra_ca_file = dir / "empty.pem";
    EXPECT_FALSE(http_client_with_timeout(s, std::chrono::seconds(5)));
}

// A failed status gives the code from the body if it is a known one, otherwise "reportFailed" with
// the status. A successful status needs an id that is a whole number from 0 up to
// 18446744073709551615, the largest 64-bit value; anything else gives "reportFailed" with no
// number. An "error" key beside a valid id is ignored on success. A repeated key makes the whole
// body unreadable, so the 429 with two errors falls back to its status.
TEST_F(Http, PostWithTimeoutAnswers) {
    struct Case {
        int status;
        std::string body;
        std::string expected; // "=N" for a number, else the page's error text
    };
    const Case cases[] = {
        {429, R"({"error":"tooMany"})", "tooMany|"},
        {400, R"({"error":"messageTooShort"})", "messageTooShort|"},
        {400, R"({"error":"somethingElse"})", "reportFailed|400"},
        {500, "<html>oops</html>", "reportFailed|500"},
        {502, "", "reportFailed|502"},
        {200, R"({"id":17})", "=17"},
        {201, R"({"id":0,"error":"tooMany"})", "=0"},
        {200, R"({"id":18446744073709551615})", "=18446744073709551615"},
        {200, R"({"id":-1})", "reportFailed|"},
        {200, R"({"id":1.5})", "reportFailed|"},
        {200, R"({"id":"17"})", "reportFailed|"},
        {200, R"({})", "reportFailed|"},
        {200, "not json", "reportFailed|"},
        {200, R"({"id":3} trailing)", "reportFailed|"},
        {200, R"({"id":3,"id":4})", "reportFailed|"},
        {429, R"({"error":"tooMany","error":"messageTooShort"})", "reportFailed|429"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has its own path, because the server picks its answer by path.
        const std::string path = "/api/launcher/reports/" + std::to_string(n++);
        server.serve_status(path, c.status, c.body, "application/json");
        auto r = post_with_timeout(settings, std::chrono::seconds(30), server.url(path),
                                   nlohmann::json{{"b", 1}, {"a", 2}});
        // Puts both outcomes into one string, so that a number where an error was expected, or the
        // reverse, shows up as a plain mismatch.
        const std::string got = r ? "=" + std::to_string(*r) : error_text_for_ui(r.error());
        EXPECT_EQ(got, c.expected) << c.status << " " << c.body;
    }
    const auto log = server.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    EXPECT_EQ(log[0].header("User-Agent"), "VeskarothLauncher/0.1.0");
    // The object was written with "b" first; nlohmann::json keeps its keys sorted, so "a" is sent
    // first.
    EXPECT_EQ(log[0].body, R"({"a":2,"b":1})");
}

TEST_F(Http, PostWhoseAnswerBreaksOffReadsLikeAnAnswerWithoutJson) {
    // The status arrived, the rest of the body did not: what arrived is no JSON.
    const std::pair<int, std::string> cases[] = {{200, "reportFailed|"}, {503, "reportFailed|503"}};
    for (const auto& [status, expected] : cases) {
        const std::string path = "/api/launcher/reports/cut-" + std::to_string(status);
        server.post(path, [status](const test::LoggedRequest&, test::Response& res) {
            res.status = status;
            // Promises 100 bytes, sends the 8 of an object without its closing brace, then stops
            // at offset 8. The client sees a body that breaks off, not one that ends normally.
            // Because the status came first, the result is "reportFailed" and not "offline".
            res.set_content_provider(100, "application/json",
                                     [](std::size_t offset, std::size_t, test::DataSink& sink) {
                                         if (offset > 0) return false; // closes the connection
                                         return sink.write(R"({"id":17)", 8);
                                     });
        });
        auto r =
            post_with_timeout(settings, std::chrono::seconds(30), server.url(path), nlohmann::json::object());
        ASSERT_FALSE(r) << status;
        EXPECT_EQ(error_text_for_ui(r.error()), expected);
    }
}

TEST_F(Http, AnEndlessAnswerIsCutOffAndFailsAsUnreadable) {
    // Each piece is 65536 bytes. The opening bracket lets the answer start like valid JSON, so
    // nothing but a limit on its size would end the reading early.
    const auto sent = server.serve_endless("/endless.json", "[" + std::string(65535, ' '));
    auto doc = fetch_json(settings, server.url("/endless.json"));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().find_coded(), nullptr);
    // The client stopped at its cap; the server got no further than the socket buffers allow.
    EXPECT_LT(sent->load(), kMaxAnswerBytes + (16u << 20));

    server.post("/api/launcher/reports/endless", [](const test::LoggedRequest&, test::Response& res) {
        res.set_chunked_content_provider("application/json", [](std::size_t, test::DataSink& sink) {
            // Static, so the piece is built once and not on each call for more data.
            static const std::string piece(65536, ' ');
            return sink.write(piece.data(), piece.size());
        });
    });
    auto r = post_with_timeout(settings, std::chrono::seconds(60),
                               server.url("/api/launcher/reports/endless"), nlohmann::json::object());
    ASSERT_FALSE(r);
    // The cut-off body counts as one without JSON under a successful status, so no number follows
    // the bar.
    EXPECT_EQ(error_text_for_ui(r.error()), "reportFailed|");
}

TEST_F(Http, PostWithoutAServiceIsOffline) {
    // A port nothing listens on any more.
    std::string url;
    {
        // The server closes at the end of this block, while the URL with its port lives on in the
        // string outside.
        test::HttpsServer gone;
        url = gone.url("/api/launcher/crashes");
    }
    auto r = post_with_timeout(settings, std::chrono::seconds(30), url, nlohmann::json::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text_for_ui(r.error()), "offline|");
}

TEST_F(Http, TimeOutInsideTheBodyIsTheClientsError) {
    // The first piece comes with the status; the rest would take longer than the client allows.
    server.serve_slowly("/slow.json", std::string(20, ' ') + "{}", 10, std::chrono::seconds(60));
    auto client = http_client_with_timeout(settings, std::chrono::seconds(6));
    ASSERT_TRUE(client);
    auto r = client->get(server.url("/slow.json"));
    ASSERT_FALSE(r);
    // The status stays readable after the failure, so a caller can tell a body that broke off from
    // a service that was not reached.
    EXPECT_TRUE(client->status_arrived());
    EXPECT_EQ(client->status(), 200);
}

// An exception thrown in a handler does not leave get_streamed as an exception; it ends the
// transfer and comes back as the error, with its message kept. One case throws when data arrives,
// the other as soon as the status is known.
TEST_F(Http, AnExceptionInAHandlerEndsTheTransferWithItsError) {
    server.serve_file("/file", std::string(100000, 'x'));
    server.serve_status("/status", 200, "{}", "application/json");
    struct Case {
        const char* path;
        bool throw_in_status;
    } cases[] = {{"/file", false}, {"/status", true}};
    for (const auto& c : cases) {
        auto client = http_client_with_timeout(settings, std::chrono::seconds(30));
        ASSERT_TRUE(client);
        HttpStreamHandlers h;
        h.on_status = [&](long, std::optional<std::uint64_t>) -> bool {
            if (c.throw_in_status) throw std::runtime_error("no room for the part");
            // True lets the transfer go on, so that the data handler gets its turn to throw.
            return true;
        };
        h.on_data = [](const char*, std::size_t) -> bool {
            throw std::runtime_error("no room for the part");
        };
        auto r = client->get_streamed(server.url(c.path), {}, h);
        ASSERT_FALSE(r) << c.path;
        EXPECT_NE(r.error().full_text().find("no room for the part"), std::string::npos)
            << r.error().full_text();
    }
}

// The channel does not simply appear in the path: "stable" maps to "latest.json" and
// "update.json", while "test" maps to "test.json" and "update-test.json". The origin's port has to
// survive in each URL.
TEST(Endpoints, EveryUrlComesFromTheOrigin) {
    Settings s;
    s.service_origin = "https://svc.example:8443";
    const std::pair<std::string, std::string> cases[] = {
        {launcher_feed_url(s), "/patches/launcher/launcher.json"},
        {patches_base_url(s), "/patches/"},
        {emberlith_feed_url(s, "stable"), "/patches/emberlith/latest.json"},
        {emberlith_feed_url(s, "test"), "/patches/emberlith/test.json"},
        {news_url(s), "/patches/launcher/news.json"},
        {news_page_url(s, "changelog", 3), "/patches/launcher/changelog-3.json"},
        {news_page_url(s, "announcements", 12), "/patches/launcher/announcements-12.json"},
        {update_manifest_url(s, "stable"), "/patches/launcher/update.json"},
        {update_manifest_url(s, "test"), "/patches/launcher/update-test.json"},
        {login_url(s), "/api/launcher/login"},
        {logout_url(s), "/api/launcher/logout"},
        {me_url(s), "/api/launcher/me"},
        {reports_url(s), "/api/launcher/reports"},
        {crashes_url(s), "/api/launcher/crashes"},
    };
    for (const auto& [got, path] : cases) EXPECT_EQ(got, "https://svc.example:8443" + path);

    // A download URL must be the origin followed by a slash and a path. Port 84430 shows why the
    // slash matters: that address begins with the full text of the origin but names another port.
    EXPECT_TRUE(is_service_download_url(s, "https://svc.example:8443/patches/a.MPQ"));
    EXPECT_FALSE(is_service_download_url(s, "https://svc.example:8443"));
    EXPECT_FALSE(is_service_download_url(s, "https://svc.example:84430/x"));
    EXPECT_FALSE(is_service_download_url(s, "http://svc.example:8443/x"));
    EXPECT_FALSE(is_service_download_url(s, "https://other.example/x"));
}

} // namespace
} // namespace vl
