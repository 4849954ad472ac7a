#pragma once
// The demo's announcements and changelog: the first page of each in the news document, the rest
// as numbered pages.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vl::demo {

nlohmann::ordered_json news_document(const std::string& origin);
// {"posts": [...]} for page 2 and up of "announcements" or "changelog"; none past the last page.
std::optional<nlohmann::ordered_json> news_page(const std::string& origin, const std::string& kind, int page);

} // namespace vl::demo
