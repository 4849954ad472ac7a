/*
 * Runs the demo's HTTPS service on the loopback address: feeds, downloads, pictures, launcher
 * updates and the account calls. The constructor loads the certificate and the saved sign-ins and
 * registers the routes; bind must follow before listen, because the answers contain URLs built
 * from the bound port. Requests may be handled on several threads at once, so the sessions and the
 * report and crash counters are used under mutex_, while the content and options are only read.
 * Sign-ins outlive a restart through the sessions file; the counters start afresh.
 */
#include "service/demo_service.hpp"

#include "core/file_io.hpp"
#include "core/records.hpp"
#include "core/sha256.hpp"
#include "service/demo_news.hpp"
#include "synth/tls_identity.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vl::demo {
using ojson = nlohmann::ordered_json;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The most one call of a download's provider sends, and so also the grain of the bandwidth limit.
constexpr std::size_t kPiece = 64 << 10;

// Returns nothing, which lets the handlers end early with "return send_json(...)".
void send_json(httplib::Response& res, const ojson& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// A request body as JSON, or null when it is not JSON (the demo answers what a service would).
json body_of(const httplib::Request& req) {
    // Broken JSON gives a discarded value instead of an exception. On it, as on an array or a
    // number, find() yields end() and contains() false, so the handlers see a body without
    // members.
    return json::parse(req.body, nullptr, /*allow_exceptions=*/false);
}

// A member that is absent or not a string reads as empty, so callers cannot tell the two apart: a
// code sent as a JSON number counts as no code.
std::string text_of(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string new_token() {
    unsigned char raw[24];
    if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("no random bytes");
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Two hex digits per byte, high half first: 0xA7 adds "a7", and 24 bytes make 48 characters.
    for (unsigned char c : raw) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Removes blanks, tabs and line ends at both ends (enough for the demo's length check).
std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // A character to keep exists by now, so the second search finds one too. For "  hi \n" the
    // ends are 2 and 3, which gives a length of 2.
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

DemoService::DemoService(DemoContent content, ServiceOptions options)
    : content_(std::move(content)), options_(options) {
    auto cert = synth::read_cert_pem(content_.cert_file);
    auto key = synth::read_key_pem(content_.key_file);
    server_ = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    // The server object is created even when its TLS context cannot be set up, so this has to be
    // asked before it is used.
    if (!server_->is_valid()) throw std::runtime_error("the TLS set-up failed");
    // An answer goes out in pieces (headers, then body): without no-delay the body waits for the
    // client's acknowledgement of the headers, which the client holds back up to 40 ms.
    server_->set_tcp_nodelay(true);
    // In seconds; the second argument is microseconds.
    server_->set_read_timeout(30, 0);
    server_->set_write_timeout(30, 0);
    // The sign-ins of earlier runs; a file that is not what this service writes keeps none.
    if (auto text = read_whole_file(sessions_file())) {
        const json stored = json::parse(*text, nullptr, /*allow_exceptions=*/false);
        // Entries whose value is not a string are skipped one by one. No lock is needed here,
        // because requests are not served before listen.
        if (stored.is_object())
            for (const auto& [hash, account] : stored.items())
                if (account.is_string()) sessions_[hash] = account.get<std::string>();
    }
    // Comes last because the download and update routes are built from content_ and options_ at
    // this point.
    add_routes();
}

// Writes the whole map anew. login and logout call it with mutex_ held, which it needs because it
// reads sessions_ without locking.
void DemoService::save_sessions() const { replace_file(sessions_file(), json(sessions_).dump() + "\n"); }

DemoService::~DemoService() = default;

int DemoService::bind(int port) {
    // Port 0 lets the system choose a free port. bind_to_any_port returns the port or a negative
    // number, bind_to_port only success or failure, so the second is turned into the same form for
    // the one check below.
    port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                      : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    return port_;
}

// Meaningful only after bind has succeeded.
std::string DemoService::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

// Blocks until stop is called, so stop has to come from another thread.
void DemoService::listen() { server_->listen_after_bind(); }

void DemoService::stop() { server_->stop(); }

void DemoService::serve_download(const PublishedFile& file) {
    const std::uint64_t rate = options_.bandwidth;
    const std::filesystem::path path = file.file;
    const std::uint64_t size = file.size;
    // The library answers "Range: bytes=N-" itself (206 with the rest) when the status is left unset.
    server_->Get(file.url, [path, size, rate](const httplib::Request&, httplib::Response& res) {
        // Shared because the library stores the provider in a std::function, which must be
        // copyable, and a stream is not.
        auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
        if (!*in) {
            res.status = 404;
            return;
        }
        // Both values belong to one answer: a resumed download starts its own clock and count, and
        // two downloads at once each get the full bandwidth.
        const auto started = std::make_shared<std::chrono::steady_clock::time_point>();
        const auto sent = std::make_shared<std::uint64_t>(0);
        res.set_content_provider(
            size, "application/octet-stream",
            [in, started, sent, rate](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // The clock starts with the first piece, not with the request, so time spent on
                // the headers is not credited to the transfer.
                if (*sent == 0) *started = std::chrono::steady_clock::now();
                const std::size_t n = std::min(length, kPiece);
                std::string buf(n, '\0');
                // The offset comes from the library and starts in the middle of the file for a
                // range request, so the position is set for each piece.
                in->seekg(static_cast<std::streamoff>(offset));
                in->read(buf.data(), static_cast<std::streamsize>(n));
                // The size was promised in the headers. If the file has become shorter since it
                // was measured, false breaks off the answer.
                if (in->gcount() != static_cast<std::streamsize>(n)) return false;
                if (!sink.write(buf.data(), n)) return false;
                *sent += n;
                // A rate of 0 means no limit, and this test also keeps the division from dividing
                // by zero.
                if (rate > 0) {
                    // Hold the connection to the bandwidth: sleep until the bytes sent are due.
                    const auto due = *started + std::chrono::microseconds(*sent * 1'000'000 / rate);
                    std::this_thread::sleep_until(due);
                }
                return true;
            });
    });
}

std::string DemoService::feed_json() const {
    const std::string o = origin();
    // The launcher's own built-in feed names the two realms; the service adds what only it knows.
    ojson feed = ojson::parse(default_feed_text(o, "127.0.0.1"));
    // Matched to the feed's realms by position, so the order has to follow the built-in feed. The
    // loop stops at the shorter of the two lists.
    const std::pair<const char*, const char*> extras[] = {{"x1", "2026-12-01"}, {"x3", "2026-12-10"}};
    for (std::size_t i = 0; i < feed["realms"].size() && i < std::size(extras); ++i) {
        feed["realms"][i]["badge"] = extras[i].first;
        feed["realms"][i]["cacheStamp"] = extras[i].second;
    }
    ojson files = ojson::array();
    for (const auto& f : content_.managed_files) {
        // The name of a managed file is its path inside the game folder, which is why it is sent
        // as "path".
        files.push_back({{"path", f.name},
                         {"url", o + f.url},
                         {"sha256", f.sha256},
                         {"size", f.size},
                         {"version", "1.4.2"},
                         {"realms", ojson::array()},
                         {"requiresEmberlith", false}});
    }
    // Left empty here; the posts are served by news.json and its numbered pages.
    feed["news"] = ojson::array();
    feed["files"] = files;
    feed["notice"] = {
        {"id", "demo-2026-12"},
        {"level", "info"},
        {"text",
         {{"en", "This is the demo service: every file, account and post here is made up."},
          {"fr", "Ceci est le service de démonstration : fichiers, comptes et articles sont fictifs."}}},
        {"url", o + "/en/veskaroth/news"}};
    return feed.dump();
}

std::string DemoService::manifest_json() const {
    // An object keyed by patch file name, not an array.
    ojson manifest = ojson::object();
    for (const auto& p : content_.patches)
        manifest[p.name] = {
            {"version", p.name == "patch-Z.MPQ" ? "3.4.1" : "1.9.0"}, {"size", p.size}, {"sha256", p.sha256}};
    return manifest.dump();
}

// The handlers keep `this`, so the service must stay where it is and alive for as long as it is
// listening.
void DemoService::add_routes() {
    // The feeds carry the origin, which is known only once the port is bound: build them per request.
    server_->Get("/patches/launcher/launcher.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(feed_json(), "application/json");
    });
    server_->Get("/patches/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest_json(), "application/json");
    });
    // Downloads can be registered before the port is known, since their URLs are paths without the
    // origin.
    for (const auto& p : content_.patches) serve_download(p);
    for (const auto& f : content_.managed_files) serve_download(f);
    for (const auto& p : content_.packages) serve_download(p);
    // The graphics package's feed per channel: one release each.
    const std::pair<const char*, std::size_t> channels[] = {{"/patches/emberlith/latest.json", 0},
                                                            {"/patches/emberlith/test.json", 1}};
    for (const auto& [path, index] : channels) {
        // The index is copied into the handler, as the loop variable is gone by the time a request
        // comes.
        server_->Get(path, [this, index](const httplib::Request&, httplib::Response& res) {
            // Relies on the order of content_.packages, the stable release first. at() throws if a
            // release is missing.
            const PublishedFile& p = content_.packages.at(index);
            send_json(res, {{"version", p.name},
                            {"date", index == 0 ? "2026-12-01" : "2026-12-14"},
                            {"url", origin() + p.url},
                            {"size", p.size},
                            {"sha256", p.sha256},
                            {"notes", index == 0 ? "Softer fog, sharper light shafts and a faster start."
                                                 : "Test build: new water and weather effects."},
                            {"source", origin() + "/en/emberlith/source"},
                            {"credits", "The Emberlith team"}});
        });
    }

    server_->Get("/patches/launcher/news.json", [this](const httplib::Request&, httplib::Response& res) {
        send_json(res, news_document(origin()));
    });
    server_->Get(R"(/patches/launcher/(announcements|changelog)-(\d+)\.json)",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     // "announcements-2.json" gives the kind "announcements" and page 2. Numbers 1
                     // and 3 get the 404 below, since news_page gives nothing for the first page
                     // or past the last.
                     auto page = news_page(origin(), req.matches[1].str(), std::stoi(req.matches[2].str()));
                     if (!page) {
                         send_json(res, {{"error", "notFound"}}, 404);
                         return;
                     }
                     send_json(res, *page);
                 });
    // The pictures are drawings whatever name they are asked under: the tools ask for ".jpg".
    const auto picture = [](const httplib::Request& req, httplib::Response& res) {
        // The extension asked for is dropped: /img/class/11.jpg reads class/11.svg. The route's
        // pattern allows no dot or slash in the name, so it names one file directly in that
        // folder.
        auto bytes = read_whole_file(art_folder() / req.matches[1].str() / (req.matches[2].str() + ".svg"));
        if (!bytes) {
            res.status = 404;
            return;
        }
        res.set_content(std::move(*bytes), "image/svg+xml");
    };
    server_->Get(R"(/img/(nav|news|race|class)/([A-Za-z0-9_-]+)\.(jpg|svg))", picture);

    add_update_routes();

    server_->Post("/api/launcher/login", [this](const auto& req, auto& res) { login(req, res); });
    server_->Post("/api/launcher/logout", [this](const auto& req, auto& res) { logout(req, res); });
    server_->Post("/api/launcher/me", [this](const auto& req, auto& res) { me(req, res); });
    server_->Post("/api/launcher/reports", [this](const auto& req, auto& res) { report(req, res); });
    server_->Post("/api/launcher/crashes", [this](const auto& req, auto& res) { crash(req, res); });
}

std::string DemoService::update_manifest(bool test_channel) const {
    // Points into options_, or is null when the service was started without an update.
    const DemoUpdate* u = options_.update ? &*options_.update : nullptr;
    // Only the test channel announces the update. The other one states the launcher's own version,
    // so a launcher of that version finds nothing newer there.
    const bool offered = test_channel && u;
    // Filled in on both channels, whether or not the update is offered. Without an update the URL
    // ends in "none" and the signature is empty.
    ojson platform = {{"url", origin() + "/patches/launcher/veskaroth-launcher-" + (u ? u->version : "none")},
                      {"signature", u ? u->signature_base64 : ""}};
    return ojson{{"version", offered ? u->version : options_.launcher_version},
                 {"notes", "Demo release: the same launcher with the next version number."},
                 {"pub_date", "2026-12-15T12:00:00Z"},
                 {"platforms", {{"linux-x86_64", platform}}}}
        .dump();
}

void DemoService::add_update_routes() {
    server_->Get("/patches/launcher/update.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(update_manifest(false), "application/json");
    });
    server_->Get("/patches/launcher/update-test.json",
                 [this](const httplib::Request&, httplib::Response& res) {
                     res.set_content(update_manifest(true), "application/json");
                 });
    // Both manifests are served even without an update; only the package route depends on one.
    if (!options_.update) return;
    const fs::path package = options_.update->package;
    // Must match the URL that update_manifest builds from the same version.
    server_->Get("/patches/launcher/veskaroth-launcher-" + options_.update->version,
                 [package](const httplib::Request&, httplib::Response& res) {
                     // Read into memory and sent in one go, so the bandwidth option does not slow
                     // this download.
                     auto bytes = read_whole_file(package);
                     if (!bytes) {
                         res.status = 404;
                         return;
                     }
                     res.set_content(std::move(*bytes), "application/octet-stream");
                 });
}

void DemoService::login(const httplib::Request& req, httplib::Response& res) {
    const json body = body_of(req);
    const std::string name = text_of(body, "username");
    const std::string password = text_of(body, "password");
    const std::string code = text_of(body, "code");
    // An unknown name runs off the end of the loop and a wrong password breaks out of it; both
    // reach the same answer at the bottom, which does not say which of the two was wrong.
    for (const auto& a : content_.accounts) {
        if (a.username != name) continue;
        if (a.password != password) break;
        // The code is looked at only once the password has matched. A first try without one gets
        // "totpRequired", which tells the client to ask for it; a wrong one gets "totpInvalid".
        if (!a.code.empty() && code.empty()) return send_json(res, {{"error", "totpRequired"}}, 401);
        if (!a.code.empty() && code != a.code) return send_json(res, {{"error", "totpInvalid"}}, 401);
        const std::string token = new_token();
        {
            std::lock_guard lock(mutex_);
            // The map and its file hold the token's SHA-256, not the token, which goes to the
            // client alone. Later calls hash what they are given and look that up.
            sessions_[sha256_hex(token)] = a.username;
            save_sessions();
        }
        return send_json(res, {{"token", token}, {"username", a.username}, {"security", a.security}});
    }
    send_json(res, {{"error", "invalidCredentials"}}, 401);
}

void DemoService::logout(const httplib::Request& req, httplib::Response& res) {
    const std::string token = text_of(body_of(req), "token");
    std::lock_guard lock(mutex_);
    // An unknown token is no error: nothing is erased, the file is left alone and the answer is
    // the same, so signing out twice works.
    if (sessions_.erase(sha256_hex(token)) > 0) save_sessions();
    // An explicit object, because a default-made value would be sent as null.
    send_json(res, ojson::object());
}

void DemoService::me(const httplib::Request& req, httplib::Response& res) {
    const json body = body_of(req);
    // Copied out under the lock, so that the rest of the method can run without it.
    std::string account;
    {
        std::lock_guard lock(mutex_);
        auto it = sessions_.find(sha256_hex(text_of(body, "token")));
        if (it != sessions_.end()) account = it->second;
    }
    if (account.empty()) return send_json(res, {{"error", "signedOut"}}, 401);
    const DemoAccount* a = nullptr;
    // Sessions hold only the name; the security level is read from the current accounts, so a
    // change to accounts.json shows at the next start without a new sign-in.
    for (const auto& candidate : content_.accounts)
        if (candidate.username == account) a = &candidate;
    // An account taken out of accounts.json since it signed in.
    if (!a) return send_json(res, {{"error", "signedOut"}}, 401);
    // The presence of "locale" chooses between two answers: the short one here, or the realms and
    // balance below.
    if (!body.contains("locale")) {
        // The status refresh's check: who the token belongs to.
        return send_json(res, {{"username", a->username}, {"security", a->security}});
    }
    const std::string lang = text_of(body, "locale");
    const std::string o = origin();
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The same made-up characters for each account. A realm with a count of 0 has no "last"
    // member.
    ojson realms = {{"veskaroth",
                     {{"count", 3},
                      {"last",
                       {{"name", "Thalindra"},
                        {"level", 80},
                        {"race", 4},
                        {"cls", 11},
                        {"raceIcon", o + "/img/race/4.svg"},
                        {"classIcon", o + "/img/class/11.svg"},
                        {"zone", lang == "fr" ? "Dalaran" : "Dalaran"},
                        {"guild", "Ashen Vigil"},
                        {"online", false},
                        {"lastPlayed", now - 3 * 3600},
                        {"armory", o + "/" + lang + "/veskaroth/armory/Thalindra"}}}}},
                    {"glaswynde", {{"count", 0}}}};
    // The amount follows the security level: 1250 at level 0 and 4820 above it.
    send_json(res, {{"realms", realms}, {"vornites", a->security > 0 ? 4820 : 1250}});
}

void DemoService::report(const httplib::Request& req, httplib::Response& res) {
    const json body = body_of(req);
    // Counts bytes after trimming, so "  ok \n" has 2 and is refused. This comes before the count
    // below, so a refused short message does not use up the installation's allowance.
    if (trimmed(text_of(body, "message")).size() < 5)
        return send_json(res, {{"error", "messageTooShort"}}, 400);
    // Held to the end, since both the count per installation and the next report number change.
    // The first five reports of an installation pass and the sixth gets 429; reports without an
    // "installId" share one count.
    std::lock_guard lock(mutex_);
    // A few reports per run and installation, so the refusal can be seen too.
    if (++reports_by_install_[text_of(body, "installId")] > 5)
        return send_json(res, {{"error", "tooMany"}}, 429);
    // Sends the number and then raises it. Refused reports return earlier, so they leave no gaps.
    send_json(res, {{"id", next_report_++}});
}

// Leaves the request unread and only hands out a number, from a counter separate from the
// reports'.
void DemoService::crash(const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    send_json(res, {{"id", next_crash_++}});
}

} // namespace vl::demo
