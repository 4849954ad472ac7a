// Start-up time and memory of the window shell with the launcher's stored page.
//
//   xvfb-run -a build/bench/shell/shell_startup_bench [runs]
//
// Each run starts the shell in throw-away XDG folders, measures the time from the process start
// to the page's first script calling a command, waits 5 s idle, and sums RSS and PSS over the
// whole process tree (the shell and its WebKit processes).

#include "app/shell/shell.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The shell itself: answers every command as unknown and reports the first one.
[[noreturn]] void run_shell(int argc, char** argv) {
    vl::shell::Launcher launcher;
    launcher.assets = &vl::shell::stored_assets();
    launcher.setup_app = [](const vl::Settings&, vl::EventSink&) -> vl::Result<vl::shell::Dispatch> {
        return [first = true](std::string name, nlohmann::json, vl::ReplyFn reply) mutable {
            if (std::exchange(first, false)) {
                std::printf("FIRST %lld\n", monotonic_ns());
                std::fflush(stdout);
            }
            reply({false, "Command " + name + " not found"});
        };
    };
    vl::shell::run(argc, argv, std::move(launcher));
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

std::string name_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The process and every descendant.
std::vector<pid_t> tree_of(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        children.emplace(parent, std::stoi(name));
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [begin, end] = children.equal_range(tree[i]);
        for (auto it = begin; it != end; ++it) {
            tree.push_back(it->second);
        }
    }
    return tree;
}

struct Run {
    double first_script_ms = 0;
    Memory total;
};

bool run_once(const char* self, Run& out) {
    const fs::path home = fs::temp_directory_path() / ("vl-bench-" + std::to_string(getpid()));
    fs::remove_all(home);
    for (const char* sub : {"config", "cache", "data", "runtime"}) {
        fs::create_directories(home / sub);
    }
    fs::permissions(home / "runtime", fs::perms::owner_all);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("XDG_", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    for (const char* sub : {"config", "cache", "data", "runtime"}) {
        std::string var = std::string("XDG_") + (std::string(sub) == "config"  ? "CONFIG_HOME"
                                                 : std::string(sub) == "cache" ? "CACHE_HOME"
                                                 : std::string(sub) == "data"  ? "DATA_HOME"
                                                                               : "RUNTIME_DIR");
        env.push_back(var + "=" + (home / sub).string());
    }
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--shell"), nullptr};
    pid_t pid = 0;
    const long long started = monotonic_ns();
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        return false;
    }
    FILE* from_shell = fdopen(out_pipe[0], "r");
    long long first = 0;
    char line[256];
    while (first == 0 && std::fgets(line, sizeof line, from_shell) != nullptr) {
        std::sscanf(line, "FIRST %lld", &first);
    }
    if (first != 0) {
        out.first_script_ms = static_cast<double>(first - started) / 1e6;
        std::this_thread::sleep_for(std::chrono::seconds(5)); // the idle period being measured
        for (pid_t p : tree_of(pid)) {
            const Memory m = memory_of(p);
            std::printf("    %-22s rss %7ld KiB  pss %7ld KiB\n", name_of(p).c_str(), m.rss_kb, m.pss_kb);
            out.total.rss_kb += m.rss_kb;
            out.total.pss_kb += m.pss_kb;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::fclose(from_shell);
    fs::remove_all(home);
    return first != 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--shell") {
        run_shell(argc, argv);
    }
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        Run run;
        std::printf("run %d\n", i + 1);
        if (!run_once("/proc/self/exe", run)) {
            std::fprintf(stderr, "the shell did not start (is there a display?)\n");
            return 1;
        }
        std::printf("  first script after %.1f ms; idle after 5 s: rss %ld KiB, pss %ld KiB\n",
                    run.first_script_ms, run.total.rss_kb, run.total.pss_kb);
        times.push_back(run.first_script_ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("median time to the first script: %.1f ms over %d runs\n", times[times.size() / 2], runs);
    return 0;
}
