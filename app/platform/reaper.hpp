#pragma once
// Reaping the programs the launcher starts and does not wait for (the game, the desktop's opener).
// The launcher never ignores SIGCHLD, so each such child needs somebody to collect its status.

#include <sys/types.h>

namespace vl {

// Leaves a detached thread that waits for `pid` alone and discards its status. Without a thread
// the child stays a zombie until the launcher exits; nothing else suffers.
void reap_in_background(pid_t pid);

} // namespace vl
