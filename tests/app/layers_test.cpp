// The native side's layers read top to bottom: a file includes its own folder's headers and
// those of lower layers only, so no layer reaches up and no two layers form a cycle.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// Higher numbers sit above lower ones; folders of one rank may not include each other.
// clang-format off
const std::map<std::string, int> kRank = {
    {"core", 0},
    {"app/platform", 1}, {"app/runtime", 1},
    {"app/net", 2}, {"app/state", 2},
    {"app/login", 3}, {"app/crashes", 3}, {"app/watch", 3}, {"app/update", 3},
    {"app/commands", 4},
    {"app/shell", 5},
    {"app", 6}, // main.cpp
};
// clang-format on

// The layer a source path (relative to the source root) belongs to.
std::string layer_of(const std::string& path) {
    if (path.starts_with("core/")) return "core";
    if (!path.starts_with("app/")) return {};
    const auto slash = path.find('/', 4);
    if (slash == std::string::npos) return "app";
    return path.substr(0, slash);
}

TEST(Layers, NoFileIncludesALayerAboveOrBesideItsOwn) {
    const fs::path root = VL_SOURCE_DIR;
    const std::regex include(R"re(^\s*#\s*include\s*"((?:core|app)/[^"]+)")re");
    std::size_t checked = 0;
    for (const char* top : {"core", "app"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
            const std::string self = fs::relative(entry.path(), root).generic_string();
            const std::string from = layer_of(self);
            ASSERT_TRUE(kRank.contains(from)) << self;
            std::ifstream in(entry.path());
            std::string line;
            std::smatch m;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, m, include)) continue;
                const std::string to = layer_of(m[1].str());
                ASSERT_TRUE(kRank.contains(to)) << self << " includes " << m[1];
                ++checked;
                if (to == from) continue;
                EXPECT_LT(kRank.at(to), kRank.at(from)) << self << " includes " << m[1];
            }
        }
    }
    EXPECT_GT(checked, 100u);
}

} // namespace
