/*
 * Decides whether the game is among the processes by how their names and first command entries
 * end.
 */
#include "app/watch/game_match.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace vl {

// "C:\Games\WoW.exe" matches after lowering.
bool is_game_text(std::string_view os_text) {
    // unicode_lower repairs undecodable bytes to U+FFFD first.
    return unicode_lower(os_text).ends_with("wow.exe");
}

bool is_game_process(const ProcessInfo& process) {
    if (is_game_text(process.name)) return true;
    // A shorter command, even an empty one, is read just to its end.
    const size_t entries = std::min(process.command.size(), kCommandEntries);
    for (size_t i = 0; i < entries; ++i)
        if (is_game_text(process.command[i])) return true;
    return false;
}

bool any_game_process(const std::vector<ProcessInfo>& processes) {
    return std::ranges::any_of(processes, is_game_process);
}

} // namespace vl
