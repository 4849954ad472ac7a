/*
 * Works out the data and log folders from environment values alone, without creating them or
 * checking that they exist.
 */
#include "app/platform/folders.hpp"

namespace vl {

Result<std::filesystem::path> data_folder(std::string_view identifier, const EnvLookup& env) {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        // With "/data" and the identifier "app" this gives "/data/app", and HOME is not consulted.
        return std::filesystem::path(*xdg) / identifier;
    }
    auto home = env("HOME");
    if (!home || home->empty() || home->front() != '/') {
        return fail(Error::message("no data folder: neither XDG_DATA_HOME nor HOME is an absolute path"));
    }
    return std::filesystem::path(*home) / ".local" / "share" / identifier;
}

// Fails exactly when data_folder does, with the same error.
Result<std::filesystem::path> log_folder(std::string_view identifier, const EnvLookup& env) {
    auto data = data_folder(identifier, env);
    if (!data) return fail(std::move(data.error()));
    return *data / "logs";
}

} // namespace vl
