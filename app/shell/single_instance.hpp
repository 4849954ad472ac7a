#pragma once
// One launcher per user: the first start listens on a Unix-domain socket; a later start hands its
// working folder and arguments over and ends. Only peers of the same user are believed, and every
// descriptor is close-on-exec, so a game started by the launcher never keeps the socket alive.

#include "core/error.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vl::shell {

struct HandOver {
    std::string working_folder;
    std::vector<std::string> args; // the program path first
};

// "example.veskaroth.launcher" -> "example_veskaroth_launcher_si.sock".
std::string socket_file_name(std::string_view identifier);

// $XDG_RUNTIME_DIR when it is an absolute folder of this user's, otherwise a 0700 folder of the
// user's own under /tmp (made when missing, refused when someone else owns it).
Result<std::filesystem::path> runtime_folder();

// Accepts later starts on its own thread until it is destroyed.
class InstanceListener {
public:
    struct State; // defined where the socket is made

    explicit InstanceListener(std::unique_ptr<State> state);
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

private:
    std::unique_ptr<State> state_;
};

struct InstanceClaim {
    // Null for a later start: `mine` was handed to the running launcher.
    std::unique_ptr<InstanceListener> listener;
    bool primary() const { return listener != nullptr; }
};

// Takes the socket at `socket`, or hands `mine` to the launcher that holds it. A socket file left
// by a launcher that ended abnormally is replaced; a socket of another user is refused.
// `on_later_start` runs on the listener's thread.
Result<InstanceClaim> claim_instance(const std::filesystem::path& socket, const HandOver& mine,
                                     std::function<void(HandOver)> on_later_start);

} // namespace vl::shell
