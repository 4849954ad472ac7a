/*
 * Starts a program with posix_spawn from an argument vector, and finds programs along PATH. The
 * request becomes argument and environment arrays, then a list of actions that the child performs
 * in the order they were added, then signal attributes. Each setup step gives an error number and
 * the next runs only if that is 0, so the first failure is the one reported and no child is
 * started after it.
 */
#include "app/platform/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace vl {
namespace fs = std::filesystem;

namespace {

// The result points into `texts`, which must outlive it and stay unchanged until the spawn is
// done. The null at the end is the terminator that exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    // A copy would destroy the same actions and attributes twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int set_stream(posix_spawn_file_actions_t& actions, int stream, int target, int null_flags) {
    if (stream == kInheritStream) return 0;
    if (stream == kNullStream) return posix_spawn_file_actions_addopen(&actions, target, "/dev/null", null_flags, 0);
    return posix_spawn_file_actions_adddup2(&actions, stream, target);
}

} // namespace

Result<pid_t> spawn_program(const SpawnRequest& request) {
    std::vector<std::string> argv_text;
    argv_text.push_back(request.program);
    for (const auto& a : request.args) argv_text.push_back(a);
    std::vector<std::string> env_text = child_environment(request.env);
    std::vector<char*> argv = pointers(argv_text);
    std::vector<char*> envp = pointers(env_text);

    SpawnSetup s;
    int err = set_stream(s.actions, request.in, STDIN_FILENO, O_RDONLY);
    if (err == 0) err = set_stream(s.actions, request.out, STDOUT_FILENO, O_WRONLY);
    if (err == 0) err = set_stream(s.actions, request.err, STDERR_FILENO, O_WRONLY);
    // Must follow the stream actions: run earlier, it would close the very descriptors they
    // duplicate from. Afterwards the child has nothing open above standard error.
    if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
    // The folder changes before the program is executed, so a relative program path is looked up
    // from the new folder.
    if (err == 0 && request.working_dir)
        err = posix_spawn_file_actions_addchdir_np(&s.actions, request.working_dir->c_str());
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A child inherits the blocked signals and the ignored ones. Both are reset so that it starts
    // with the defaults, and the two attributes take effect only through the flags set below.
    if (err == 0) err = posix_spawnattr_setsigmask(&s.attr, &none);
    if (err == 0) err = posix_spawnattr_setsigdefault(&s.attr, &all);
    if (err == 0) err = posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // The first argument is used as a path without a PATH search. The error comes back as the
    // return value, not in errno.
    if (err == 0) err = posix_spawn(&pid, argv[0], &s.actions, &s.attr, argv.data(), envp.data());
    if (err != 0) return fail(Error::from_errno(err));
    return pid;
}

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& added) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // An inherited variable that is also in `added` is left out, so the child sees one value
        // for it. The whole name must match: adding "PATH" leaves "PATH_X" alone.
        for (const auto& [k, v] : added) replaced = replaced || k == name;
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [k, v] : added) env.push_back(k + "=" + v);
    return env;
}

std::vector<fs::path> path_candidates(std::string_view name, std::string_view path_env) {
    std::vector<fs::path> out;
    size_t start = 0;
    while (start <= path_env.size()) {
        size_t end = path_env.find(':', start);
        if (end == std::string_view::npos) end = path_env.size();
        const std::string_view dir = path_env.substr(start, end - start);
        // Empty and relative entries are dropped because they would depend on the working folder:
        // "/usr/bin::bin:/opt" gives candidates in /usr/bin and /opt only.
        if (!dir.empty() && dir.front() == '/') out.push_back(fs::path(dir) / name);
        start = end + 1;
    }
    return out;
}

bool is_runnable(const fs::path& path) {
    struct stat st {};
    // The regular-file test is needed because folders usually have the execute bit too. stat
    // follows symbolic links, so a link to a program counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace vl
