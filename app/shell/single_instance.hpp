#pragma once
// One launcher per user: the first start listens on a Unix-domain socket; a later start hands its
// working folder and arguments over and ends. Only peers of the same user are believed, and every
// descriptor is close-on-exec, so a game started by the launcher never keeps the socket alive.

#include "app/platform/settings.hpp"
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

// The most a hand-over may hold: a longer one is refused by the later start and ignored by the
// running launcher.
inline constexpr std::size_t max_hand_over = 1024 * 1024;

// $XDG_RUNTIME_DIR when it is an absolute folder of this user's. Otherwise a 0700 folder of the
// user's own under /tmp with an unpredictable name, made once and remembered in the file
// "instance-folder" of the launcher's data folder: another local user can neither guess it nor
// make it first.
Result<std::filesystem::path> runtime_folder(std::string_view identifier, const EnvLookup& env = process_env);

// Accepts later starts on its own thread until it is destroyed.
class InstanceListener {
public:
    struct State; // defined where the socket is made

    explicit InstanceListener(std::unique_ptr<State> state);
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // Removes the socket file while it is still the one this listener bound. The process ends
    // with _exit, so the shell calls this on its way out; the listener keeps serving until then.
    void remove_socket() const;

private:
    std::unique_ptr<State> state_;
};

struct InstanceClaim {
    // Null for a later start: `mine` was handed to the running launcher.
    std::unique_ptr<InstanceListener> listener;
    bool primary() const { return listener != nullptr; }
};

// Takes the socket at `socket`, or hands `mine` to the launcher that holds it. A socket file left
// by a launcher that was killed is replaced; a socket of another user is refused, and so is a
// hand-over longer than `max_hand_over`.
// `on_later_start` runs on the listener's thread.
Result<InstanceClaim> claim_instance(const std::filesystem::path& socket, const HandOver& mine,
                                     std::function<void(HandOver)> on_later_start);

} // namespace vl::shell
