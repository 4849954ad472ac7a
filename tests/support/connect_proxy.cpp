/*
 * Runs a loopback proxy on its own threads: one accepts connections and hands each to a new thread
 * in serve(), which reads the request head, connects to the named port and copies bytes both ways
 * until one side ends. Each poll also watches the read end of stop_pipe_; the destructor writes
 * one byte that is never read, so the pipe stays readable and wakes all the threads. The acceptor
 * and the destructor share tunnels_ under mutex_. ScopedProxyEnv separately points the environment
 * at a proxy and puts the earlier values back.
 */
#include "tests/support/connect_proxy.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vl::test {
namespace {

// A tunnel passes on each piece as it comes: without no-delay a piece waits for the
// acknowledgement of the one before, which the receiver holds back up to 40 ms.
int sending_at_once(int fd) {
    const int on = 1;
    // A negative descriptor passes through untouched, so socket() and accept4() can be wrapped
    // directly and checked afterwards.
    if (fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that could end the test process.
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

int connect_loopback(int port) {
    const int fd = sending_at_once(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ConnectProxy::ConnectProxy() {
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("proxy: pipe");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still 0, so the kernel picks a free port at bind and getsockname reads it back
    // into addr.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("proxy: cannot listen");
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread uses the listener and the stop pipe at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
    (void)!::write(stop_pipe_[1], "x", 1);
    // Joined before the tunnels, so no thread can be added to tunnels_ while they are joined.
    // Holding mutex_ for that cannot deadlock, as serve() does not take it.
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (auto& t : tunnels_) t.join();
    }
    ::close(listener_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void ConnectProxy::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The stop is checked first, so a connection still pending at that moment is not accepted.
        if (fds[1].revents) return;
        const int client = sending_at_once(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
        if (client < 0) continue;
        // A finished tunnel's thread stays in the list until the destructor joins it.
        std::lock_guard lock(mutex_);
        tunnels_.emplace_back([this, client] { serve(client); });
    }
}

void ConnectProxy::serve(int client) {
    std::string head;
    char buf[16384];
    // The limit ends the wait for a blank line once 8192 bytes or more have come without one; the
    // connection is then closed with no reply.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
        pollfd fds[2] = {{client, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) break;
        const ssize_t r = ::recv(client, buf, sizeof buf, 0);
        if (r <= 0) break;
        head.append(buf, static_cast<std::size_t>(r));
    }
    // "CONNECT 127.0.0.1:<port> HTTP/1.1"; nothing else is served.
    const std::string prefix = "CONNECT 127.0.0.1:";
    const auto end = head.find("\r\n\r\n");
    if (end == std::string::npos || !head.starts_with(prefix)) {
        ::close(client);
        return;
    }
    // Counted before the target is tried, so a request answered with 502 counts too.
    ++connects_;
    const int port = std::atoi(head.c_str() + prefix.size());
    const int target = connect_loopback(port);
    if (target < 0) {
        const std::string refused =
            "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        write_all(client, refused.data(), refused.size());
        ::close(client);
        return;
    }
    const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    bool open = write_all(client, ok.data(), ok.size());
    // Bytes the client sent after its request belong to the tunnel.
    if (open && end + 4 < head.size()) open = write_all(target, head.data() + end + 4, head.size() - end - 4);
    while (open) {
        pollfd fds[3] = {{client, POLLIN, 0}, {target, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || fds[2].revents) break;
        for (int i = 0; i < 2 && open; ++i) {
            // Errors and hang-ups count as well as data: the recv then returns 0 or less and ends
            // the tunnel.
            if (!fds[i].revents) continue;
            const ssize_t r = ::recv(fds[i].fd, buf, sizeof buf, 0);
            // 1 - i is the opposite side. The end of either direction closes both.
            open = r > 0 && write_all(fds[1 - i].fd, buf, static_cast<std::size_t>(r));
        }
    }
    ::close(target);
    ::close(client);
}

ScopedProxyEnv::ScopedProxyEnv(const std::string& proxy_url) {
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* v = std::getenv(name);
        // was_set tells a variable that was unset from one that was set but empty.
        saved_.push_back({name, v != nullptr, v ? v : ""});
        ::unsetenv(name);
    }
    ::setenv("https_proxy", proxy_url.c_str(), 1);
}

ScopedProxyEnv::~ScopedProxyEnv() {
    ::unsetenv("https_proxy");
    // The constructor unset all the saved names, so only those that had a value need work; the
    // others stay unset.
    for (const auto& s : saved_) {
        if (s.was_set) ::setenv(s.name, s.value.c_str(), 1);
    }
}

} // namespace vl::test
