#pragma once
// Restarting in place after a self-update: the new executable takes over this process (same id),
// and becomes the primary instance because the old one let go of the single-instance socket first.

#include "app/shell/single_instance.hpp"
#include "core/error.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vl::shell {

// The running program's path, read from /proc/self/exe. Resolve it at start: once an update has
// been renamed over it, the kernel reports the old file as deleted.
Result<std::filesystem::path> running_executable();

// Closes and unlinks the single-instance socket (when `listener` holds it), then runs `executable`
// with `args` (the program's own argument list, its name first) in place of this process, with
// every signal unblocked. Returns only when that fails.
Error restart_in_place(std::unique_ptr<InstanceListener>& listener, const std::filesystem::path& executable,
                       const std::vector<std::string>& args);

} // namespace vl::shell
