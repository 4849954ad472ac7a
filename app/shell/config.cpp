/*
 * Assembles the application's configuration from the deployment settings and fixed texts. The
 * policy text is built from the same origin and picture hosts that are stored beside it, so the
 * two agree.
 */
#include "app/shell/config.hpp"

#include "app/commands/status.hpp"

namespace vl::shell {

std::string content_security_policy(std::string_view origin, const std::vector<std::string>& image_hosts) {
    std::string img = "img-src 'self' data: ";
    img += origin;
    for (const auto& host : image_hosts) {
        img += ' ';
        img += host;
    }
    // Scripts have no directive of their own and fall back to default-src, which leaves inline
    // scripts blocked while inline styles are allowed.
    return "default-src 'self'; " + img +
           "; style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self'";
}

AppConfig generated_context(const Settings& settings) {
    AppConfig config;
    config.product_name = "Veskaroth";
    config.version = std::string(kLauncherVersion);
    config.description = VL_LAUNCHER_DESCRIPTION;
    config.executable = "veskaroth-launcher";
    config.identifier = settings.identifier;
    config.window.title = config.product_name;
    config.content_security_policy = content_security_policy(settings.service_origin, settings.image_hosts);
    // Joined without a separator, so the origin is expected to have no trailing slash.
    config.update_endpoint = settings.service_origin + "/patches/launcher/update.json";
    config.service_origin = settings.service_origin;
    config.image_hosts = settings.image_hosts;
    return config;
}

} // namespace vl::shell
