#pragma once
// The web-process extensions a driven start loads: the window tests' own (it lets them collect the
// page's garbage before they read memory), from the folder that VL_WEB_EXTENSIONS names. The
// launcher and the start-up benchmark's bare window share this rule. Header only: the bare window
// links nothing of the launcher's.

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vl::shell {

// The extensions folder for the value of VL_WEB_EXTENSIONS (null when unset): none when the value
// is unset or empty; the folder when it is the absolute path of an existing folder; otherwise why
// none is loaded.
inline std::expected<std::optional<std::filesystem::path>, std::string>
web_extensions_folder(const char* value) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    const std::filesystem::path folder(value);
    if (!folder.is_absolute())
        return std::unexpected("no web extension loaded: VL_WEB_EXTENSIONS is not an absolute path: " +
                               std::string(value));
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return std::unexpected("no web extension loaded: VL_WEB_EXTENSIONS names no folder: " +
                               std::string(value));
    return folder;
}

// For a driven start: `context` loads the extensions of the folder that VL_WEB_EXTENSIONS names.
// A value that names no usable folder is said on standard error: loading nothing in silence would
// leave a test waiting for functions that never come.
inline void load_web_extensions(WebKitWebContext* context) {
    const auto folder = web_extensions_folder(std::getenv("VL_WEB_EXTENSIONS"));
    if (!folder) {
        std::fprintf(stderr, "%s\n", folder.error().c_str());
    } else if (*folder) {
        webkit_web_context_set_web_extensions_directory(context, (*folder)->c_str());
    }
}

} // namespace vl::shell
