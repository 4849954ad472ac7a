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
const std::map<std::string, int> kRank = {
    {"core", 0},         {"app/update", 1}, // signature checks and versions, on the core alone
    {"app/platform", 2}, {"app/runtime", 2}, {"app/net", 3},      {"app/state", 3}, {"app/login", 4},
    {"app/crashes", 4},  {"app/watch", 4},   {"app/commands", 5}, {"app/shell", 6}, {"app", 7}, // main.cpp
};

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
