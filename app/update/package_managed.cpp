/*
 * Looks for the mark file under the executable's grandparent folder; a failed lookup counts as not
 * packaged.
 */
#include "app/update/package_managed.hpp"

namespace vl {

bool package_managed(const std::filesystem::path& executable) {
    std::error_code ec;
    return std::filesystem::is_regular_file(executable.parent_path().parent_path() / kPackageMark, ec);
}

} // namespace vl
