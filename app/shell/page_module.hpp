#pragma once
// The page-side module (page_module.js), compiled in.

#include <string>
#include <string_view>

namespace vl::shell {

// The script installed into the page: the module called with the configured service origin.
std::string page_module_script(std::string_view origin);

} // namespace vl::shell
