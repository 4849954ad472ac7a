#pragma once
// A forward proxy on 127.0.0.1 that answers CONNECT the way common proxies do: "HTTP/1.1 200
// Connection established" and a byte tunnel to the target, or "502 Bad Gateway" when the target
// cannot be reached. Only loopback targets are accepted.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl::test {

class ConnectProxy {
public:
    ConnectProxy();
    // Closes the listener and every tunnel, then waits for their threads.
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    // "http://127.0.0.1:<port>", for https_proxy.
    std::string url() const;
    // CONNECT requests received so far.
    std::size_t connects() const { return connects_.load(); }

private:
    void accept_loop();
    void serve(int client);

    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<std::size_t> connects_{0};
    std::mutex mutex_;
    std::vector<std::thread> tunnels_;
    std::thread acceptor_;
};

// Sets https_proxy (and clears no_proxy) for the life of the object; the process environment is
// restored afterwards. Create it before the requests' threads start.
class ScopedProxyEnv {
public:
    explicit ScopedProxyEnv(const std::string& proxy_url);
    ~ScopedProxyEnv();
    ScopedProxyEnv(const ScopedProxyEnv&) = delete;
    ScopedProxyEnv& operator=(const ScopedProxyEnv&) = delete;

private:
    struct Saved {
        const char* name;
        bool was_set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

} // namespace vl::test
