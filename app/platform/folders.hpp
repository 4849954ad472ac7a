#pragma once
// The launcher's own folders on Linux, following the XDG base directory rules.

#include "app/platform/settings.hpp"
#include "core/error.hpp"

#include <filesystem>
#include <string_view>

namespace vl {

// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when XDG_DATA_HOME is unset, empty
// or relative; fails when neither it nor HOME gives an absolute folder.
Result<std::filesystem::path> data_folder(std::string_view identifier, const EnvLookup& env = process_env);
// The `logs` folder inside the data folder.
Result<std::filesystem::path> log_folder(std::string_view identifier, const EnvLookup& env = process_env);

} // namespace vl
