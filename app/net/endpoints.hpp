#pragma once
// The service's URLs, every one built from the configured service origin.

#include <string>
#include <string_view>

namespace vl {

// The configured origin followed by `path` (which starts with "/").
std::string service_url(std::string_view path);
// "/patches/launcher/launcher.json": the launcher feed.
std::string launcher_feed_url();
// "/patches/": the built-in feed's patchesUrl.
std::string patches_base_url();
// The graphics package's feed: "/patches/emberlith/latest.json", or "test.json" for channel "test".
std::string emberlith_feed_url(std::string_view channel);
// "/patches/launcher/news.json".
std::string news_url();
// "/patches/launcher/<kind>-<page>.json" (kind "announcements" or "changelog").
std::string news_page_url(std::string_view kind, unsigned page);
// "/patches/launcher/update-test.json" for channel "test", else "/patches/launcher/update.json".
std::string update_manifest_url(std::string_view channel);
// The account and report API.
std::string login_url();
std::string logout_url();
std::string me_url();
std::string reports_url();
std::string crashes_url();
// Whether a download URL lies under the service: the origin followed by "/", byte for byte.
bool is_service_download_url(std::string_view url);

} // namespace vl
