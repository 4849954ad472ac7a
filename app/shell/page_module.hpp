#pragma once
// The page-side module (page_module.js), compiled in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::shell {

// Where on the page's own origin the module posts the page's calls, and asks for the stream of
// their answers and the events.
inline constexpr std::string_view bridge_calls_path = "/bridge/call";
inline constexpr std::string_view bridge_stream_path = "/bridge/stream";

// The script installed into the page: the module called with the configured service origin, the
// picture hosts of the security policy, the stored language preference (none: null) and the
// bridge's paths.
std::string page_module_script(std::string_view origin, const std::vector<std::string>& image_hosts,
                               const std::optional<std::string>& language);

} // namespace vl::shell
