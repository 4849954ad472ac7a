#pragma once
// Which processes count as the game: any process whose name, or one of the first three entries of
// its command line, ends in "wow.exe" whatever its case and folder.

#include <string_view>
#include <vector>

#include "app/platform/process_list.hpp"

namespace vl {

bool is_game_text(std::string_view os_text);
bool is_game_process(const ProcessInfo& process);
bool any_game_process(const std::vector<ProcessInfo>& processes);

} // namespace vl
