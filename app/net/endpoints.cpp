#include "app/net/endpoints.hpp"

#include "app/platform/settings.hpp"

namespace vl {

std::string service_url(std::string_view path) {
    return current_settings().service_origin + std::string(path);
}

std::string launcher_feed_url() { return service_url("/patches/launcher/launcher.json"); }

std::string patches_base_url() { return service_url("/patches/"); }

std::string emberlith_feed_url(std::string_view channel) {
    return service_url(channel == "test" ? "/patches/emberlith/test.json" : "/patches/emberlith/latest.json");
}

std::string news_url() { return service_url("/patches/launcher/news.json"); }

std::string news_page_url(std::string_view kind, unsigned page) {
    return service_url("/patches/launcher/" + std::string(kind) + "-" + std::to_string(page) + ".json");
}

std::string update_manifest_url(std::string_view channel) {
    return service_url(channel == "test" ? "/patches/launcher/update-test.json"
                                         : "/patches/launcher/update.json");
}

std::string login_url() { return service_url("/api/launcher/login"); }
std::string logout_url() { return service_url("/api/launcher/logout"); }
std::string me_url() { return service_url("/api/launcher/me"); }
std::string reports_url() { return service_url("/api/launcher/reports"); }
std::string crashes_url() { return service_url("/api/launcher/crashes"); }

bool is_service_download_url(std::string_view url) {
    const std::string prefix = current_settings().service_origin + "/";
    return url.starts_with(prefix);
}

} // namespace vl
