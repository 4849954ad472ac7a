#pragma once
// The application configuration, fixed when the program is built: package data, window "main",
// the page's content security policy and the self-updater's endpoint.

#include "app/platform/settings.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vl::shell {

struct Rgba {
    unsigned char red = 0, green = 0, blue = 0, alpha = 255;
};

struct WindowConfig {
    std::string label = "main";
    std::string page = "/index.html"; // a path inside the stored assets
    std::string title;
    int width = 1180;
    int height = 720;
    int min_width = 1000;
    int min_height = 640;
    Rgba background{5, 8, 16, 255};
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string description;
    std::string executable;
    std::string identifier;
    WindowConfig window;
    std::string content_security_policy;
    std::string update_endpoint;
    // Handed to the page module: the service's origin and the picture hosts the policy allows.
    std::string service_origin;
    std::vector<std::string> image_hosts;
};

// The page may load scripts, styles, fonts and data only from the stored assets; pictures also
// from the listed https hosts. `connect-src` is the page's own origin alone: commands travel as
// requests to it (the bridge), and allowing any other origin would let the page reach local services.
std::string content_security_policy(std::string_view origin, const std::vector<std::string>& image_hosts);

// Window, policy and updater from the deployment settings (service origin, identifier, picture hosts).
AppConfig generated_context(const Settings& settings);

} // namespace vl::shell
