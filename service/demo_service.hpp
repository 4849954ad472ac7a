#pragma once
// The demo of the Veskaroth service: the launcher feed, the patch manifest and files, the graphics
// package feeds, news, the account API and the report endpoints, over HTTPS on loopback.

#include "service/demo_content.hpp"
#include "service/demo_update.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The server library is compiled in demo_service.cpp alone.
namespace httplib {
struct Request;
struct Response;
class SSLServer;
} // namespace httplib

namespace vl::demo {

struct ServiceOptions {
    std::uint64_t bandwidth = 0; // bytes per second for each download; 0: as fast as it goes
    // The launcher's own version, offered on the stable channel (so nothing is new there).
    std::string launcher_version = VL_LAUNCHER_VERSION;
    // A newer launcher offered on the test channel.
    std::optional<DemoUpdate> update;
};

class DemoService {
public:
    DemoService(DemoContent content, ServiceOptions options);
    ~DemoService();

    // Binds to 127.0.0.1 (`port` 0: any free port); gives the port.
    int bind(int port);
    // "https://127.0.0.1:<port>" once bound.
    std::string origin() const;
    // Serves until stop() (from another thread or a signal handler's thread).
    void listen();
    void stop();

private:
    void add_routes();
    void serve_download(const PublishedFile& file);
    std::string feed_json() const;
    std::string manifest_json() const;
    std::string update_manifest(bool test_channel) const;
    void add_update_routes();
    void login(const httplib::Request& req, httplib::Response& res);
    void logout(const httplib::Request& req, httplib::Response& res);
    void me(const httplib::Request& req, httplib::Response& res);
    void report(const httplib::Request& req, httplib::Response& res);
    void crash(const httplib::Request& req, httplib::Response& res);

    DemoContent content_;
    ServiceOptions options_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;

    std::filesystem::path sessions_file() const { return content_.dir / "sessions.json"; }
    // Writes the sign-ins over the sessions file; call with the mutex held.
    void save_sessions() const;

    std::mutex mutex_;
    // SHA-256 of a token -> account name, kept in the sessions file so that a sign-in outlives a
    // restart of the demo; the token itself is never stored.
    std::map<std::string, std::string> sessions_;
    std::uint64_t next_report_ = 1000;
    std::uint64_t next_crash_ = 500;
    std::map<std::string, std::uint64_t> reports_by_install_; // reports this run, per installation
};

} // namespace vl::demo
