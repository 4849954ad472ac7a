#pragma once
// Reaping the programs the launcher starts and does not wait for (the game, the desktop's opener).
// The launcher never ignores SIGCHLD, so each such child needs somebody to collect its status.

#include <sys/types.h>

#include <filesystem>

namespace vl {

// Leaves a detached thread that waits for `pid` alone and discards its status. Without a thread
// the child stays a zombie until the launcher exits; nothing else suffers.
void reap_in_background(pid_t pid);

// Reaps, each with reap_in_background, the children this process has at this moment. A self-update
// restarts the launcher in place (same process id), and the children of the old image (its web
// and network processes) stay its children with nobody waiting for them: called first thing at
// start, before anything of the new image starts a child, it finds exactly those. Never
// waitpid(-1): GLib waits for the web engine's children by their ids and must get their status.
// `proc_root` is where the process list is read (tests give a folder of their own).
void reap_inherited_children(const std::filesystem::path& proc_root = "/proc");

} // namespace vl
