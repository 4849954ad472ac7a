/*
 * Decides whether this start becomes the running launcher or hands its command line to one that
 * already runs. claim_instance takes a file lock, then tries to connect to the socket: an answer
 * means sending the encoded message and returning a claim without a listener, otherwise it binds
 * the socket itself. The winner's serve loop runs on its own thread, reads one peer at a time to
 * end of stream, decodes the message and passes it to the callback. Destroying the listener stops
 * and joins that thread before the socket file is removed.
 */
#include "app/shell/single_instance.hpp"

#include "core/file_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace vl::shell {

namespace {

// A later start's message is small; anything longer is not ours.
constexpr std::size_t max_message = 64 * 1024;

// Reads errno at the moment it is called, so call it before anything else can overwrite the
// failing call's value.
Error os_error(std::string what) { return Error::from_errno(errno).context(std::move(what)); }

// Gives nothing when the kernel reports no credentials. Callers compare the result with their own
// user id, and an empty optional is unequal to any id, so an unknown peer is refused.
std::optional<uid_t> peer_uid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        return std::nullopt;
    }
    return cred.uid;
}

Result<sockaddr_un> address_of(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The size must stay below that of sun_path: the address starts zeroed, so the byte after the
    // copied text is its terminating NUL.
    if (text.empty() || text.size() >= sizeof addr.sun_path) {
        return fail(Error::message("single-instance socket path is too long: " + text));
    }
    std::memcpy(addr.sun_path, text.data(), text.size());
    return addr;
}

// Sends all of `bytes`; a peer that went away is a failure, never a SIGPIPE.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // send may take only part of the data: if 5 of 12 bytes went out, the next round sends the
        // remaining 7.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The message: the working folder, then each argument, each followed by a NUL byte.
std::string encode(const HandOver& h) {
    std::string out = h.working_folder;
    out += '\0';
    for (const auto& a : h.args) {
        out += a;
        out += '\0';
    }
    return out;
}

// Splits at each NUL: "/home", "prog" and "-x", each followed by NUL, give the folder "/home" and
// two arguments. Empty arguments survive as empty strings, a last part without its NUL is still
// kept, and empty input gives an empty folder and no arguments.
HandOver decode(std::string_view bytes) {
    HandOver h;
    bool first = true;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        const std::string_view part = bytes.substr(0, end);
        if (first) {
            h.working_folder = part;
            first = false;
        } else {
            h.args.emplace_back(part);
        }
        if (end == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(end + 1);
    }
    return h;
}

// Reads one later start's message; a peer that stalls is given up after two seconds.
std::optional<HandOver> read_message(int fd) {
    // The limit applies to each recv; when it expires, recv fails and the message is dropped.
    // Peers are served one after another, so without it a silent one would block all later starts.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string bytes;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        // The message carries no length: the sender closing its end marks it complete.
        if (n == 0) {
            return decode(bytes);
        }
        bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > max_message) {
            return std::nullopt;
        }
    }
}

} // namespace

struct InstanceListener::State {
    UniqueFd listen_fd;
    UniqueFd stop_fd; // an eventfd that wakes the thread when the listener is destroyed
    std::filesystem::path path;
    dev_t dev = 0;
    ino_t ino = 0;
    // Called from serve, so the next peer waits until it returns. It must not destroy the
    // listener, whose destructor joins this same thread.
    std::function<void(HandOver)> on_later_start;
    std::thread thread;

    void serve() {
        const uid_t me = ::geteuid();
        for (;;) {
            pollfd fds[2] = {{listen_fd.get(), POLLIN, 0}, {stop_fd.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // Checked before accepting, so a stop request wins over connections that are still
            // waiting.
            if (fds[1].revents != 0) {
                return;
            }
            UniqueFd peer(::accept4(listen_fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!peer) {
                continue;
            }
            // The socket file is 0600 in a folder of the user's own, but the peer is checked too.
            if (peer_uid(peer.get()) != me) {
                continue;
            }
            if (auto message = read_message(peer.get())) {
                peer.reset();
                on_later_start(std::move(*message));
            }
        }
    }
};

InstanceListener::InstanceListener(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceListener::~InstanceListener() {
    const std::uint64_t one = 1;
    if (::write(state_->stop_fd.get(), &one, sizeof one) < 0) {
        std::abort(); // an eventfd write cannot fail here; joining would hang
    }
    // The thread uses the listening socket and the callback in the state, so it must have ended
    // before the state is freed.
    state_->thread.join();
    // Removes the socket only while it is still the one this listener bound.
    struct stat st {};
    if (::lstat(state_->path.c_str(), &st) == 0 && st.st_dev == state_->dev && st.st_ino == state_->ino) {
        ::unlink(state_->path.c_str());
    }
}

std::string socket_file_name(std::string_view identifier) {
    std::string name(identifier);
    for (char& c : name) {
        if (c == '.' || c == '-') {
            c = '_';
        }
    }
    return name + "_si.sock";
}

Result<std::filesystem::path> runtime_folder() {
    const uid_t me = ::geteuid();
    if (const char* env = std::getenv("XDG_RUNTIME_DIR"); env != nullptr && env[0] == '/') {
        struct stat st {};
        if (::stat(env, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == me) {
            return std::filesystem::path(env);
        }
    }
    const std::filesystem::path folder = "/tmp/veskaroth-launcher-" + std::to_string(me);
    // An existing folder is accepted here and judged by the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(os_error("cannot create " + folder.string()));
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link under this name fails the folder test.
    if (::lstat(folder.c_str(), &st) != 0) {
        return fail(os_error("cannot read " + folder.string()));
    }
    // The mask 077 covers group and others: 0700 passes, while 0750 leaves 050 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != me || (st.st_mode & 077) != 0) {
        return fail(Error::message(folder.string() + " is not a private folder of this user"));
    }
    return folder;
}

Result<InstanceClaim> claim_instance(const std::filesystem::path& socket, const HandOver& mine,
                                     std::function<void(HandOver)> on_later_start) {
    auto addr = address_of(socket);
    if (!addr) {
        return fail(std::move(addr.error()));
    }
    const uid_t me = ::geteuid();

    // Serialises simultaneous starts between the connect test and the bind.
    const std::string lock_path = socket.string() + ".lock";
    // The lock lasts until this function returns, past listen. A socket that is bound but not yet
    // listening refuses connections, so without the lock another start would take it for a stale
    // one and unlink it.
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) {
        return fail(os_error("cannot open " + lock_path));
    }
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return fail(os_error("cannot lock " + lock_path));
        }
    }

    UniqueFd conn(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!conn) {
        return fail(os_error("cannot create a socket"));
    }
    if (::connect(conn.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
        // Checked before sending, so the folder and arguments never go to another user's process.
        if (peer_uid(conn.get()) != me) {
            return fail(
                Error::message("the single-instance socket " + socket.string() + " belongs to another user"));
        }
        if (!send_all(conn.get(), encode(mine))) {
            return fail(os_error("cannot reach the running launcher"));
        }
        // The null listener tells the caller that this is a later start.
        return InstanceClaim{};
    }
    conn.reset();

    // Nobody listens: a socket file still there was left by a launcher that ended abnormally.
    struct stat st {};
    // bind fails on an existing path, so a leftover must go first; only a socket of this user is
    // removed, and any other file stops the claim.
    if (::lstat(socket.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != me) {
            return fail(Error::message(socket.string() + " is in the way of the single-instance socket"));
        }
        if (::unlink(socket.c_str()) != 0) {
            return fail(os_error("cannot replace the stale socket " + socket.string()));
        }
    }

    auto state = std::make_unique<InstanceListener::State>();
    state->listen_fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    state->stop_fd = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    if (!state->listen_fd || !state->stop_fd) {
        return fail(os_error("cannot create a socket"));
    }
    if (::bind(state->listen_fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
        return fail(os_error("cannot bind " + socket.string()));
    }
    // The folder is already private; the file is narrowed as well.
    ::chmod(socket.c_str(), 0600);
    if (::listen(state->listen_fd.get(), 16) != 0 || ::lstat(socket.c_str(), &st) != 0) {
        return fail(os_error("cannot listen on " + socket.string()));
    }
    // Device and inode identify the file just bound, so the destructor can tell it from a later
    // one at the same path.
    state->path = socket;
    state->dev = st.st_dev;
    state->ino = st.st_ino;
    state->on_later_start = std::move(on_later_start);
    // Moving the unique_ptr into the listener leaves the State at the same address, so the
    // thread's raw pointer stays valid. The thread starts last because serve reads the fields
    // without a lock.
    auto* raw = state.get();
    raw->thread = std::thread([raw] { raw->serve(); });
    return InstanceClaim{std::make_unique<InstanceListener>(std::move(state))};
}

} // namespace vl::shell
