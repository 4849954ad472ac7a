#pragma once
// The window icon compiled into the program: 32 x 32 pixels, RGBA, rows top to bottom. Its file
// is the CMake setting VL_WINDOW_ICON.

#include <span>

namespace vl::shell {

inline constexpr int window_icon_size = 32;

std::span<const unsigned char> window_icon_rgba();

} // namespace vl::shell
