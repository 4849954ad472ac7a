/*
 * Builds each request URL by appending a fixed or assembled path to the configured service origin,
 * all through one joining function. The same origin decides which download URLs are accepted and
 * supplies the bare host name, so changing that setting moves all three together.
 */
#include "app/net/endpoints.hpp"

namespace vl {

std::string service_url(const Settings& settings, std::string_view path) {
    // Joined byte for byte: an origin ending in a slash would give a double slash here and in the
    // prefix test for downloads.
    return settings.service_origin + std::string(path);
}

std::string launcher_feed_url(const Settings& settings) {
    return service_url(settings, "/patches/launcher/launcher.json");
}

std::string patches_base_url(const Settings& settings) { return service_url(settings, "/patches/"); }

std::string emberlith_feed_url(const Settings& settings, std::string_view channel) {
    // Only the exact text "test" picks the test feed; any other channel, an empty one included,
    // gets latest.json.
    return service_url(settings,
                       channel == "test" ? "/patches/emberlith/test.json" : "/patches/emberlith/latest.json");
}

std::string news_url(const Settings& settings) {
    return service_url(settings, "/patches/launcher/news.json");
}

std::string news_page_url(const Settings& settings, std::string_view kind, unsigned page) {
    return service_url(settings,
                       "/patches/launcher/" + std::string(kind) + "-" + std::to_string(page) + ".json");
}

std::string update_manifest_url(const Settings& settings, std::string_view channel) {
    return service_url(settings, channel == "test" ? "/patches/launcher/update-test.json"
                                                   : "/patches/launcher/update.json");
}

std::string login_url(const Settings& settings) { return service_url(settings, "/api/launcher/login"); }
std::string logout_url(const Settings& settings) { return service_url(settings, "/api/launcher/logout"); }
std::string me_url(const Settings& settings) { return service_url(settings, "/api/launcher/me"); }
std::string reports_url(const Settings& settings) { return service_url(settings, "/api/launcher/reports"); }
std::string crashes_url(const Settings& settings) { return service_url(settings, "/api/launcher/crashes"); }

bool is_service_download_url(const Settings& settings, std::string_view url) {
    // The added slash ends the host and port, so a longer host name that merely begins with the
    // origin's text does not match.
    const std::string prefix = settings.service_origin + "/";
    return url.starts_with(prefix);
}

std::string host_of_origin(std::string_view origin) {
    if (const size_t scheme = origin.find("://"); scheme != std::string_view::npos)
        origin.remove_prefix(scheme + 3);
    origin = origin.substr(0, origin.find('/'));
    if (origin.starts_with('[')) return std::string(origin.substr(0, origin.find(']') + 1));
    return std::string(origin.substr(0, origin.find(':')));
}

std::string service_host_name(const Settings& settings) { return host_of_origin(settings.service_origin); }

} // namespace vl
