#include "app/platform/settings.hpp"

#include "core/paths.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <mutex>

namespace vl {
namespace {

std::mutex g_settings_mutex;
Settings g_settings;

Result<void> check_origin(const std::string& origin) {
    constexpr std::string_view scheme = "https://";
    const bool ok = origin.starts_with(scheme) && origin.size() > scheme.size() &&
                    origin.find_first_of("/?#@ ", scheme.size()) == std::string::npos;
    if (!ok) return fail(Error::message("the service origin must be https://host[:port]: " + origin));
    return {};
}

Result<void> check_identifier(const std::string& id) {
    const bool ok = !id.empty() && id != "." && id != ".." &&
                    id.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
    if (!ok) return fail(Error::message("the application identifier must be one folder name: " + id));
    return {};
}

Result<void> apply_file(Settings& s, const std::filesystem::path& file) {
    auto text = read_whole_file(file);
    if (!text) return fail(std::move(text.error()).context("cannot read settings file " + file.string()));
    const auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object()) return fail(Error::message("settings file is not a JSON object: " + file.string()));
    const auto take = [&](const char* key, auto&& set) -> Result<void> {
        const auto it = doc.find(key);
        if (it == doc.end()) return {};
        if (!it->is_string()) return fail(Error::message(std::string("settings file: ") + key + " is not a text"));
        set(it->get<std::string>());
        return {};
    };
    if (auto r = take("serviceOrigin", [&](std::string v) { s.service_origin = std::move(v); }); !r) return r;
    if (auto r = take("logonHost", [&](std::string v) { s.logon_host = std::move(v); }); !r) return r;
    if (auto r = take("identifier", [&](std::string v) { s.identifier = std::move(v); }); !r) return r;
    if (auto r = take("caFile", [&](std::string v) { s.extra_ca_file = std::move(v); }); !r) return r;
    return {};
}

} // namespace

std::optional<std::string> process_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

Result<Settings> load_settings(const EnvLookup& env) {
    Settings s;
    if (auto file = env("VESKAROTH_SETTINGS"); file && !file->empty()) {
        if (auto r = apply_file(s, *file); !r) return fail(std::move(r.error()));
    }
    if (auto v = env("VESKAROTH_ORIGIN"); v && !v->empty()) s.service_origin = *v;
    if (auto v = env("VESKAROTH_LOGON_HOST"); v && !v->empty()) s.logon_host = *v;
    if (auto v = env("VESKAROTH_IDENTIFIER"); v && !v->empty()) s.identifier = *v;
    if (auto v = env("VESKAROTH_CA_FILE"); v && !v->empty()) s.extra_ca_file = *v;
    if (auto r = check_origin(s.service_origin); !r) return fail(std::move(r.error()));
    if (auto r = check_identifier(s.identifier); !r) return fail(std::move(r.error()));
    return s;
}

Settings current_settings() {
    std::lock_guard lock(g_settings_mutex);
    return g_settings;
}

void set_current_settings(Settings settings) {
    std::lock_guard lock(g_settings_mutex);
    g_settings = std::move(settings);
}

} // namespace vl
