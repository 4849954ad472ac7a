#pragma once
// The page-side module (page_module.js), compiled in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::shell {

// The script installed into the page: the module called with the configured service origin, the
// picture hosts of the security policy and the stored language preference (none: null).
std::string page_module_script(std::string_view origin, const std::vector<std::string>& image_hosts,
                               const std::optional<std::string>& language);

} // namespace vl::shell
