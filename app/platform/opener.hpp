#pragma once
// Handing a folder, a file or a web address to the desktop's default handler (the file manager,
// the web browser). Nothing here waits for the handler: it may run as long as the player keeps it.

#include <filesystem>
#include <memory>
#include <string>

#include "core/error.hpp"

namespace vl {

class Opener {
public:
    virtual ~Opener() = default;
    // Opens `target` (an absolute path or an https address) with the default handler.
    virtual Result<void> open(const std::string& target) = 0;
    // Shows the folder that holds `file` in the file manager.
    virtual Result<void> reveal(const std::filesystem::path& file) = 0;
};

// The desktop's opener: `xdg-open` from the absolute entries of PATH, started with an argument vector (never a shell) and
// reaped by a thread of its own. A failure to start it is the opener's error; what the handler
// does afterwards is not waited for. `xdg-open` cannot select a file, so `reveal` opens its folder.
std::unique_ptr<Opener> make_system_opener();

} // namespace vl
