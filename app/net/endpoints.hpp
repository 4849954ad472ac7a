#pragma once
// The service's URLs, every one built from the configured service origin.

#include <string>
#include <string_view>

#include "app/platform/settings.hpp"

namespace vl {

// The configured origin followed by `path` (which starts with "/").
std::string service_url(const Settings& settings, std::string_view path);
// "/patches/launcher/launcher.json": the launcher feed.
std::string launcher_feed_url(const Settings& settings);
// "/patches/": the built-in feed's patchesUrl.
std::string patches_base_url(const Settings& settings);
// The graphics package's feed: "/patches/emberlith/latest.json", or "test.json" for channel "test".
std::string emberlith_feed_url(const Settings& settings, std::string_view channel);
// "/patches/launcher/news.json".
std::string news_url(const Settings& settings);
// "/patches/launcher/<kind>-<page>.json" (kind "announcements" or "changelog").
std::string news_page_url(const Settings& settings, std::string_view kind, unsigned page);
// "/patches/launcher/update-test.json" for channel "test", else "/patches/launcher/update.json".
std::string update_manifest_url(const Settings& settings, std::string_view channel);
// The account and report API.
std::string login_url(const Settings& settings);
std::string logout_url(const Settings& settings);
std::string me_url(const Settings& settings);
std::string reports_url(const Settings& settings);
std::string crashes_url(const Settings& settings);
// Whether a download URL lies under the service: the origin followed by "/", byte for byte.
bool is_service_download_url(const Settings& settings, std::string_view url);

// The host name of the configured service origin, without scheme or port.
std::string service_host_name(const Settings& settings);
// Strips "scheme://" and ":port" from an origin; a bracketed IPv6 address keeps its brackets.
std::string host_of_origin(std::string_view origin);

} // namespace vl
