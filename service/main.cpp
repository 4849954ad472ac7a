// veskaroth-demo-service: a local stand-in for the Veskaroth service, for the demo and the
// end-to-end tests. Run with --help for its options.

#include "service/demo_service.hpp"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

// The version is joined in by the preprocessor, so VL_OFFERED_VERSION must be a string literal.
const char* kUsage =
    "usage: veskaroth-demo-service --dir DIR [--port N] [--bandwidth BYTES_PER_SECOND]\n"
    "                              [--settings FILE] [--game GAME_DIR] [--update-from EXECUTABLE]\n"
    "Serves the demo service on https://127.0.0.1:N.\n"
    "  --dir DIR            the service's own folder: its content (certificate authority, patches,\n"
    "                       files, accounts.json, the sign-ins) is made there at the first start\n"
    "  --port N             the port to listen on; 0 or left out: any free port\n"
    "  --bandwidth BYTES_PER_SECOND\n"
    "                       the speed of each download; 0 or left out: as fast as it goes\n"
    "  --settings FILE      a file to write the launcher's settings for this service into, once\n"
    "                       it listens\n"
    "  --game GAME_DIR      a folder to write a demo game client into (left as it is when it\n"
    "                       holds one), with marked places to report and their screenshots\n"
    "  --update-from EXECUTABLE\n"
    "                       a newer launcher program to publish on the test channel as version\n"
    "                       " VL_OFFERED_VERSION ", signed with the demo's key\n";

// Written once the port is known, so a script can wait for the service by waiting for the file.
void write_settings(const std::string& path, const vl::demo::DemoService& service,
                    const vl::demo::DemoContent& content, const vl::demo::ServiceOptions& options) {
    nlohmann::ordered_json settings = {{"serviceOrigin", service.origin()},
                                       {"logonHost", "127.0.0.1"},
                                       {"caFile", content.ca_file.string()}};
    // The key is present only when an update is offered; without one the setting is left out
    // rather than written empty.
    if (options.update) settings["updatePublicKey"] = options.update->public_key_setting;
    const std::string tmp = path + ".tmp";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the rename. As the rename swaps the name in one step, a waiting script doesn't
    // see half-written JSON.
    std::ofstream(tmp) << settings.dump(2) << "\n";
    std::rename(tmp.c_str(), path.c_str());
}

} // namespace

// Exits with 0 after a normal stop or --help, 2 for bad arguments and 1 when setting up or serving
// throws.
int main(int argc, char** argv) {
    std::string dir, settings_file, game, update_from;
    int port = 0;
    std::uint64_t bandwidth = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        // An option that comes last without its value fails this test and falls through to the
        // usage text: "--dir" alone ends with exit code 2. When a value is there, ++i consumes it
        // so the loop doesn't read it as an option.
        if (arg == "--dir" && has_value)
            dir = argv[++i];
        else if (arg == "--port" && has_value)
            port = std::atoi(argv[++i]);
        else if (arg == "--bandwidth" && has_value)
            bandwidth = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--settings" && has_value)
            settings_file = argv[++i];
        else if (arg == "--game" && has_value)
            game = argv[++i];
        else if (arg == "--update-from" && has_value)
            update_from = argv[++i];
        else {
            std::cerr << kUsage;
            return arg == "--help" ? 0 : 2;
        }
    }
    if (dir.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        // Stop on the usual signals by waiting for them on a thread of our own.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // Must run before any thread starts, since new threads inherit the mask. A thread with
        // these signals unblocked could take one by its default action and end the process before
        // sigwait sees it. A signal that arrives during the preparation below stays pending until
        // then.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);

        auto content = vl::demo::prepare_content(dir);
        if (!game.empty()) vl::demo::make_demo_game(game);
        vl::demo::ServiceOptions options;
        options.bandwidth = bandwidth;
        // Prepared before the service is built, because the constructor receives the options and
        // write_settings later reads the public key from them.
        if (!update_from.empty())
            options.update = vl::demo::prepare_update(dir, update_from, VL_OFFERED_VERSION);
        vl::demo::DemoService service(content, options);
        // Binding comes before the settings file and the message, as with port 0 the origin is
        // known only now.
        service.bind(port);
        if (!settings_file.empty()) write_settings(settings_file, service, content, options);
        std::cout << "veskaroth-demo-service: serving " << service.origin() << " from " << dir << std::endl;

        // sigwait returns in ordinary thread context, so stop() can be called here without the
        // limits placed on a signal handler.
        std::thread stopper([&] {
            int sig = 0;
            sigwait(&signals, &sig);
            service.stop();
        });
        // Detached because listen() can also end with no signal sent, and a join would then wait
        // forever; destroying a thread still joinable would terminate the program.
        stopper.detach();
        // Holds the main thread until stop() is called, which keeps `service` and `signals` alive
        // for the waiting thread meanwhile.
        service.listen();
    } catch (const std::exception& e) {
        std::cerr << "veskaroth-demo-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
