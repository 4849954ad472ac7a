/*
 * Merges the settings from their sources into one value and checks the result. Shape errors in the
 * file, such as a number where a text belongs, stop the load at once, while the content checks run
 * once at the end on the merged values. A malformed origin in the file therefore does no harm when
 * a variable replaces it. The first failure is returned and the partly filled settings are
 * dropped.
 */
#include "app/platform/settings.hpp"

#include "core/file_io.hpp"
#include "core/json_read.hpp"
#include "core/minisign.hpp"
#include "core/paths.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace vl {
namespace {

Result<void> check_origin(const std::string& origin) {
    constexpr std::string_view scheme = "https://";
    // A host name or bracketed IPv6 address and an optional port, nothing else: the origin is
    // joined into URLs and into the page's security policy.
    bool ok = origin.starts_with(scheme);
    // Without the scheme the whole text is parsed as the rest; `ok` is already false and later
    // steps can only keep it so.
    std::string_view rest = std::string_view(origin).substr(ok ? scheme.size() : 0);
    std::string_view host = rest, port;
    if (rest.starts_with("[")) {
        const size_t close = rest.find(']');
        ok =
            ok && close != std::string_view::npos && close > 1 &&
            rest.substr(1, close - 1).find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
        // The brackets stay part of the host: "[::1]:8443" splits into "[::1]" and ":8443". With
        // no closing bracket the host takes everything and the port is empty, so the steps below
        // stay in range.
        host = rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1);
        port = rest.substr(host.size());
        ok = ok && (port.empty() || port.starts_with(":"));
    } else {
        const size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        port = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
        // The allowed characters leave out '/', '?', '#', '@' and blanks, so a path, a user name
        // or even a trailing slash is refused.
        ok = ok && !host.empty() &&
             host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
                 std::string_view::npos;
    }
    if (!port.empty())
        ok = ok && port.size() >= 2 && port.size() <= 6 &&
             port.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
    if (!ok) return fail(Error::message("the service origin must be https://host[:port]: " + origin));
    return {};
}

Result<void> check_identifier(const std::string& id) {
    // The length 3 is given because the set itself holds a NUL, where a plain C string would end.
    const bool ok = !id.empty() && id != "." && id != ".." &&
                    id.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
    if (!ok) return fail(Error::message("the application identifier must be one folder name: " + id));
    return {};
}

// Overwrites only the settings whose keys are present; unknown keys are ignored. On an error `s`
// may already hold some of the file's values, so the caller must not go on with it.
Result<void> apply_file(Settings& s, const std::filesystem::path& file) {
    auto text = read_whole_file(file);
    if (!text) return fail(std::move(text.error()).context("cannot read settings file " + file.string()));
    const auto parsed = parse_json_text(*text);
    if (!parsed || !parsed->is_object())
        return fail(Error::message("settings file is not a JSON object: " + file.string()));
    const nlohmann::json& doc = *parsed;
    // An absent key keeps the earlier value, but an empty text is taken over as it is, unlike an
    // empty environment variable.
    const auto take = [&](const char* key, auto&& set) -> Result<void> {
        const auto it = doc.find(key);
        if (it == doc.end()) return {};
        if (!it->is_string())
            return fail(Error::message("settings file: " + std::string(key) + " is not a text"));
        set(it->get<std::string>());
        return {};
    };
    if (auto r = take("serviceOrigin", [&](std::string v) { s.service_origin = std::move(v); }); !r) return r;
    if (auto r = take("logonHost", [&](std::string v) { s.logon_host = std::move(v); }); !r) return r;
    if (auto r = take("identifier", [&](std::string v) { s.identifier = std::move(v); }); !r) return r;
    if (auto r = take("caFile", [&](std::string v) { s.extra_ca_file = std::move(v); }); !r) return r;
    if (auto r = take("updatePublicKey", [&](std::string v) { s.update_public_key = std::move(v); }); !r)
        return r;
    if (const auto it = doc.find("imageHosts"); it != doc.end()) {
        if (!it->is_array()) return fail(Error::message("settings file: imageHosts is not a list"));
        // The list replaces the defaults instead of adding to them, so an empty list leaves no
        // extra picture hosts.
        s.image_hosts.clear();
        for (const auto& host : *it) {
            if (!host.is_string()) return fail(Error::message("settings file: imageHosts holds a non-text"));
            s.image_hosts.push_back(host.get<std::string>());
        }
    }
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
    // A variable that is set but empty counts as unset here and below, so it cannot blank out a
    // setting.
    if (auto v = env("VESKAROTH_ORIGIN"); v && !v->empty()) s.service_origin = *v;
    if (auto v = env("VESKAROTH_LOGON_HOST"); v && !v->empty()) s.logon_host = *v;
    if (auto v = env("VESKAROTH_IDENTIFIER"); v && !v->empty()) s.identifier = *v;
    if (auto v = env("VESKAROTH_CA_FILE"); v && !v->empty()) s.extra_ca_file = *v;
    if (auto v = env("VESKAROTH_UPDATE_KEY"); v && !v->empty()) s.update_public_key = *v;
    if (auto v = env("VESKAROTH_IMAGE_HOSTS"); v && !v->empty()) {
        s.image_hosts.clear();
        // Splits at blanks and skips empty pieces: "a  b" gives "a" at 0, nothing at 2 and "b" at
        // 3. `min` turns "no more blanks" (npos) into the end of the text. A value of blanks alone
        // leaves the list empty.
        for (size_t at = 0; at < v->size();) {
            const size_t end = std::min(v->find(' ', at), v->size());
            if (end > at) s.image_hosts.push_back(v->substr(at, end - at));
            at = end + 1;
        }
    }
    if (auto r = check_origin(s.service_origin); !r) return fail(std::move(r.error()));
    // The hosts go into the page's security policy: each must be a bare https origin.
    for (const auto& host : s.image_hosts)
        if (auto r = check_origin(host); !r) return fail(std::move(r.error()));
    if (auto r = check_identifier(s.identifier); !r) return fail(std::move(r.error()));
    // Parsed only to check it: the settings keep the text form.
    if (auto r = parse_minisign_key_setting(s.update_public_key); !r)
        return fail(std::move(r.error()).context("the update key setting is refused"));
    return s;
}

} // namespace vl
