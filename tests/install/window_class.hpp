#pragma once
// What the X server knows of a program's window (Xlib's names stay out of the tests' sources).

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

namespace vl::test {

// The WM_CLASS (instance and class) of the top-level window of process `pid`, when it has one.
std::optional<std::pair<std::string, std::string>> window_class_of(pid_t pid);

} // namespace vl::test
