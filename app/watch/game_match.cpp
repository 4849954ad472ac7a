#include "app/watch/game_match.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace vl {

// Full Unicode lower-casing turns no character but A-Z into an ASCII letter, dot or the like (the
// special cases end in combining marks or stay non-ASCII), so an ASCII-insensitive ending test on
// the repaired text decides exactly as lower-casing the whole text would.
bool is_game_text(std::string_view os_text) {
    return ends_with_ascii_ci(lossy_utf8(os_text), "wow.exe");
}

bool is_game_process(const ProcessInfo& process) {
    if (is_game_text(process.name)) return true;
    const size_t entries = std::min(process.command.size(), kCommandEntries);
    for (size_t i = 0; i < entries; ++i)
        if (is_game_text(process.command[i])) return true;
    return false;
}

bool any_game_process(const std::vector<ProcessInfo>& processes) {
    return std::ranges::any_of(processes, is_game_process);
}

} // namespace vl
