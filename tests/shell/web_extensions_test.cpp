// Which folder of web-process extensions a driven start loads, and what it says when the setting
// names none it can use.

#include "app/shell/web_extensions.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace vl::shell {
namespace {

namespace fs = std::filesystem;

TEST(WebExtensions, OnlyAnAbsolutePathOfAFolderIsLoadedAndAnyOtherIsSaid) {
    const test::TempDir dir;
    test::write_file(dir / "file", "");
    // A folder that exists from here, named relatively: still refused.
    const std::string relative = fs::relative(dir.path()).string();
    ASSERT_TRUE(fs::is_directory(relative));
    const std::string folder = dir.path().string();
    const std::string missing = (dir / "missing").string();
    const std::string file = (dir / "file").string();
    const struct {
        const char* value;
        std::optional<fs::path> loaded;
        std::string said;
    } table[] = {
        {nullptr, std::nullopt, ""},
        {"", std::nullopt, ""},
        {folder.c_str(), dir.path(), ""},
        {relative.c_str(), std::nullopt,
         "no web extension loaded: VL_WEB_EXTENSIONS is not an absolute path: " + relative},
        {missing.c_str(), std::nullopt,
         "no web extension loaded: VL_WEB_EXTENSIONS names no folder: " + missing},
        {file.c_str(), std::nullopt, "no web extension loaded: VL_WEB_EXTENSIONS names no folder: " + file},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.value ? row.value : "unset");
        const auto found = web_extensions_folder(row.value);
        EXPECT_EQ(found.value_or(std::nullopt), row.loaded);
        EXPECT_EQ(found ? "" : found.error(), row.said);
    }
}

} // namespace
} // namespace vl::shell
