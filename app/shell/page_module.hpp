#pragma once
// The page-side module (page_module.js), compiled in.

#include <string>
#include <string_view>
#include <vector>

namespace vl::shell {

// The script installed into the page: the module called with the configured service origin and
// the picture hosts of the security policy.
std::string page_module_script(std::string_view origin, const std::vector<std::string>& image_hosts);

} // namespace vl::shell
