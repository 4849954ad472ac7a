#pragma once
// The processes a program started, read from /proc: for tests and benchmarks that look at a
// launcher together with its WebKit processes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace vl::test {

// `root` and every descendant, parents before their children.
std::vector<pid_t> process_tree(pid_t root);

// The process's command name as the kernel keeps it (at most 15 characters).
std::string process_name(pid_t pid);

} // namespace vl::test
