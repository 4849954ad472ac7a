// Runs the launcher's commands without a window, for end-to-end tests.
//
//   command-driver --data DIR [--logs DIR] [--origin URL] [--ca FILE] [--memory-keychain]
//                  [--instance SOCKET]
//
// Reads one JSON object per line on standard input, {"id":N,"cmd":"status","args":{...}}, and
// writes one JSON object per line on standard output: {"id":N,"ok":RESULT} or {"id":N,"err":"TEXT"},
// and every event as {"event":"progress","payload":{...}}. Calls are dispatched as they arrive, so
// a call may overlap a running task; the driver ends at the end of its input once every call has
// been answered. HOME is the home folder for game and runner discovery.
//
// With --instance the driver holds the single-instance socket SOCKET as the launcher does, and first
// writes {"instance":"primary"} (or {"instance":"handed over"} and ends when another holds it). A
// self-update then restarts the driver in place through that socket, as it restarts the launcher.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"
#include "app/net/http_client.hpp"
#include "app/platform/keychain.hpp"
#include "app/platform/keychain_fake.hpp"
#include "app/platform/opener.hpp"
#include "app/platform/reaper.hpp"
#include "app/platform/settings.hpp"
#include "app/runtime/runtime.hpp"
#include "app/shell/restart.hpp"
#include "app/shell/single_instance.hpp"
#include "app/state/app_state.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One line per answer or event, written whole under one lock, so lines never mix.
class LineWriter {
public:
    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
};

class StdoutSink : public vl::EventSink {
public:
    explicit StdoutSink(LineWriter& out) : out_(out) {}
    void emit(std::string_view event, std::string payload_json) override {
        out_.write(R"({"event":)" + json(std::string(event)).dump() + R"(,"payload":)" + payload_json + "}");
    }

private:
    LineWriter& out_;
};

// Counts calls not yet answered, so the driver can end once all are.
class Outstanding {
public:
    void add() {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void done() {
        std::lock_guard lock(mutex_);
        --count_;
        idle_.notify_all();
    }
    void wait_idle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    long count_ = 0;
};

struct Options {
    fs::path data;
    std::optional<fs::path> logs;
    std::optional<std::string> origin;
    std::optional<fs::path> ca;
    bool memory_keychain = false;
    std::optional<fs::path> instance;
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr
        << "command-driver: " << problem << "\n"
        << "usage: command-driver --data DIR [--logs DIR] [--origin URL] [--ca FILE] [--memory-keychain]\n"
        << "                      [--instance SOCKET]\n";
    std::exit(2);
}

Options parse_options(int argc, char** argv) {
    Options options;
    bool have_data = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--data") {
            options.data = value();
            have_data = true;
        } else if (arg == "--logs") {
            options.logs = value();
        } else if (arg == "--origin") {
            options.origin = value();
        } else if (arg == "--ca") {
            options.ca = value();
        } else if (arg == "--instance") {
            options.instance = value();
        } else if (arg == "--memory-keychain") {
            options.memory_keychain = true;
        } else {
            usage("unknown argument " + std::string(arg));
        }
    }
    if (!have_data) usage("--data is required");
    return options;
}

} // namespace

int main(int argc, char** argv) {
    // As the launcher: a self-update's restart leaves the old image's children to this one.
    vl::reap_inherited_children();
    const Options options = parse_options(argc, argv);

    auto loaded = vl::load_settings();
    if (!loaded) {
        std::cerr << "command-driver: " << loaded.error().full_text() << "\n";
        return 2;
    }
    vl::Settings settings = *loaded;
    if (options.origin) settings.service_origin = *options.origin;
    if (options.ca) settings.extra_ca_file = *options.ca;
    vl::http_global_init();

    // Without --logs the log folder is the data folder's "logs", as in the application.
    vl::StateFolders folders{options.data, options.logs.value_or(options.data / "logs")};
    auto state = vl::AppState::load(folders, settings);
    if (!state) {
        std::cerr << "Failed to setup app: " << state.error().full_text() << "\n";
        return 1;
    }

    std::unique_ptr<vl::Keychain> keychain =
        options.memory_keychain ? std::make_unique<vl::FakeKeychain>() : vl::make_system_keychain();

    // The desktop's opener: tests put a stand-in `xdg-open` first on PATH.
    const std::unique_ptr<vl::Opener> opener = vl::make_system_opener();

    std::optional<fs::path> home;
    if (const char* env = std::getenv("HOME"); env && *env) home = fs::path(env);

    LineWriter out;
    StdoutSink sink(out);
    Outstanding outstanding;

    // Resolved before an update can replace the file.
    auto executable = vl::shell::running_executable();
    if (!executable) {
        std::cerr << "command-driver: " << executable.error().full_text() << "\n";
        return 1;
    }
    std::unique_ptr<vl::shell::InstanceListener> listener;
    const std::vector<std::string> args(argv, argv + argc);
    if (options.instance) {
        auto claim = vl::shell::claim_instance(*options.instance, {fs::current_path().string(), args},
                                               [](vl::shell::HandOver) {});
        if (!claim) {
            std::cerr << "command-driver: " << claim.error().full_text() << "\n";
            return 1;
        }
        if (!claim->primary()) {
            out.write(R"({"instance":"handed over"})");
            return 0;
        }
        listener = std::move(claim->listener);
        out.write(R"({"instance":"primary"})");
    }
    {
        vl::Runtime runtime;
        vl::AppContext ctx{**state, runtime, sink, *keychain, *opener, home};
        ctx.self_update.executable = *executable;
        ctx.self_update.restart = [&listener, &args](const fs::path& exe) {
            return vl::shell::restart_in_place(listener, exe, args);
        };
        auto handler = vl::command_handler(ctx);

        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            json request = json::parse(line, nullptr, false);
            if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
                out.write(R"({"id":null,"err":"not a command line"})");
                continue;
            }
            const std::string id = request.contains("id") ? request["id"].dump() : "null";
            json payload = request.contains("args") ? request["args"] : json(nullptr);
            outstanding.add();
            handler(request["cmd"].get<std::string>(), std::move(payload),
                    [&out, &outstanding, id](vl::CommandAnswer answer) {
                        if (answer.ok)
                            out.write(R"({"id":)" + id + R"(,"ok":)" + answer.text + "}");
                        else
                            out.write(R"({"id":)" + id + R"(,"err":)" +
                                      json(answer.text).dump(-1, ' ', false, json::error_handler_t::replace) +
                                      "}");
                        outstanding.done();
                    });
        }
        outstanding.wait_idle();
    }
    return 0;
}
