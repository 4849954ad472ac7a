// Start-up time and idle memory of the launcher against the bare engine, in one run.
//
//   xvfb-run -a build/bench/shell/shell_startup_bench [runs]
//
// Each run starts the program in a throw-away HOME with its own XDG folders and measures the time
// from the process start to the page's first command, then, after 5 s idle, sums RSS and PSS over
// the whole process tree (the program and its WebKit processes).
//
// - The launcher is the real program, veskaroth-launcher, with its service origin pointed at a
//   loopback listener of this benchmark. Its page's first command (the status refresh) is seen as
//   the first connection to that listener; the connections are closed at once, so the launcher
//   runs as it does offline.
// - The bare engine (bare_engine) is the same shell and page with nothing behind it; it announces
//   the page's first command on its standard output.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "tests/support/process_tree.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct Memory {
    long rss_kb = 0;
    long pss_kb = 0;
};

Memory memory_of(pid_t pid) {
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    std::string unit;
    while (in >> key) {
        if (key == "Rss:" && in >> value >> unit) {
            m.rss_kb = value;
        } else if (key == "Pss:" && in >> value >> unit) {
            m.pss_kb = value;
        } else {
            in.ignore(1 << 20, '\n');
        }
    }
    return m;
}

// The loopback listener that stands in for the service.
struct Listener {
    int fd = -1;
    int port = 0;
};

Listener listen_on_loopback() {
    Listener l;
    l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (l.fd < 0 || ::bind(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(l.fd, 64) != 0 || ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("loopback listener");
        std::exit(1);
    }
    l.port = ntohs(addr.sin_port);
    return l;
}

// Accepts and closes every waiting connection; true when there was one.
bool refuse_waiting(int listen_fd) {
    bool any = false;
    for (int fd; (fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        ::close(fd);
        any = true;
    }
    return any;
}

struct Run {
    double first_command_ms = 0;
    Memory total;
};

bool run_once(const char* program, const Listener& service, Run& out) {
    const fs::path home = fs::temp_directory_path() / ("vl-bench-" + std::to_string(getpid()));
    fs::remove_all(home);
    for (const char* sub : {"config", "cache", "data", "runtime"}) {
        fs::create_directories(home / sub);
    }
    fs::permissions(home / "runtime", fs::perms::owner_all);
    const std::map<std::string, std::string> mine = {
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"VESKAROTH_ORIGIN", "https://127.0.0.1:" + std::to_string(service.port)},
        {"NO_AT_BRIDGE", "1"},
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!mine.contains(entry.substr(0, entry.find('='))) && !entry.starts_with("XDG_") &&
            !entry.starts_with("VESKAROTH_")) {
            env.push_back(entry);
        }
    }
    for (const auto& [k, v] : mine) {
        env.push_back(k + "=" + v);
    }
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const long long started = monotonic_ns();
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        return false;
    }

    // The first command: a "FIRST" line from the bare engine, or the launcher's first connection.
    long long first = 0;
    std::string output;
    const long long deadline = started + 60'000'000'000LL;
    while (first == 0 && monotonic_ns() < deadline) {
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {service.fd, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0) {
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0 && refuse_waiting(service.fd)) {
            first = monotonic_ns();
        }
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            char buf[256];
            const ssize_t n = read(out_pipe[0], buf, sizeof buf);
            if (n <= 0) {
                break; // the program ended
            }
            output.append(buf, static_cast<std::size_t>(n));
            if (const auto at = output.find("FIRST ");
                at != std::string::npos && output.find('\n', at) != std::string::npos) {
                first = std::atoll(output.c_str() + at + 6);
            }
        }
    }
    if (first != 0) {
        out.first_command_ms = static_cast<double>(first - started) / 1e6;
        // The idle period being measured; the launcher's retries are refused as they come.
        const long long idle_until = monotonic_ns() + 5'000'000'000LL;
        for (long long now; (now = monotonic_ns()) < idle_until;) {
            pollfd fd{service.fd, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>((idle_until - now) / 1'000'000) + 1) > 0) {
                refuse_waiting(service.fd);
            }
        }
        for (pid_t p : vl::test::process_tree(pid)) {
            const Memory m = memory_of(p);
            std::printf("    %-22s rss %7ld KiB  pss %7ld KiB\n", vl::test::process_name(p).c_str(), m.rss_kb,
                        m.pss_kb);
            out.total.rss_kb += m.rss_kb;
            out.total.pss_kb += m.pss_kb;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out_pipe[0]);
    fs::remove_all(home);
    return first != 0;
}

struct Summary {
    double first_command_ms = 0;
    double rss_mib = 0;
    double pss_mib = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool measure(const char* label, const char* program, const Listener& service, int runs, Summary& out) {
    std::vector<double> times, rss, pss;
    for (int i = 0; i < runs; ++i) {
        Run run;
        std::printf("%s, run %d\n", label, i + 1);
        if (!run_once(program, service, run)) {
            std::fprintf(stderr, "%s did not reach its first command (is there a display?)\n", label);
            return false;
        }
        std::printf("  first command after %.1f ms; idle after 5 s: rss %ld KiB, pss %ld KiB\n",
                    run.first_command_ms, run.total.rss_kb, run.total.pss_kb);
        times.push_back(run.first_command_ms);
        rss.push_back(static_cast<double>(run.total.rss_kb) / 1024.0);
        pss.push_back(static_cast<double>(run.total.pss_kb) / 1024.0);
    }
    out = {median(times), median(rss), median(pss)};
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 3;
    const Listener service = listen_on_loopback();
    Summary launcher, bare;
    if (!measure("launcher", VL_LAUNCHER, service, runs, launcher) ||
        !measure("bare engine", VL_BARE_ENGINE, service, runs, bare)) {
        return 1;
    }
    // PSS shares pages with every other process using the same libraries, so it moves with what
    // else runs on the machine; RSS does not.
    std::printf("\nmedians over %d runs      first command    idle RSS      idle PSS\n", runs);
    for (const auto& [label, m] : {std::pair{"launcher", launcher}, std::pair{"bare engine", bare}}) {
        std::printf("  %-20s %9.1f ms   %7.1f MiB   %7.1f MiB\n", label, m.first_command_ms, m.rss_mib,
                    m.pss_mib);
    }
    std::printf("  launcher / bare      %9.2f      %7.2f       %7.2f\n",
                launcher.first_command_ms / bare.first_command_ms, launcher.rss_mib / bare.rss_mib,
                launcher.pss_mib / bare.pss_mib);
    return 0;
}
