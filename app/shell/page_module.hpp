#pragma once
// The page-side module (page_module.js), compiled in.

namespace vl::shell {

const char* page_module_source();

} // namespace vl::shell
