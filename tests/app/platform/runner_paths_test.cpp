/*
 * Checks the lists of places where a Wine program may be found, built for Linux from a home folder
 * and a search path and for macOS from a home folder alone. The tables are plain data compared as
 * paths, so no Wine has to be installed. Order matters, as the tests pin which candidates come
 * first.
 */
#include "app/platform/runner_paths.hpp"

#include <gtest/gtest.h>

namespace vl {
namespace {
namespace fs = std::filesystem;

TEST(RunnerTables, LinuxTable) {
    // Of the four search path entries the relative and the empty one are dropped. The two absolute
    // ones come first, in their order, and the fixed /usr/bin follows.
    const RunnerTable t = linux_runner_table(fs::path("/home/p"), "/opt/w/bin:relative/bin::/usr/games");
    EXPECT_EQ(t.open_program, std::nullopt);
    EXPECT_EQ(t.wrapper_support, std::nullopt);
    EXPECT_EQ(t.crossover_wines,
              (std::vector<fs::path>{"/opt/cxoffice/bin/wine", "/home/p/cxoffice/bin/wine"}));
    ASSERT_GE(t.plain_wines.size(), 3u);
    EXPECT_EQ(t.plain_wines[0], "/opt/w/bin/wine");
    EXPECT_EQ(t.plain_wines[1], "/usr/games/wine");
    EXPECT_EQ(t.plain_wines[2], "/usr/bin/wine");
    for (const auto& p : t.plain_wines) EXPECT_TRUE(p.is_absolute()) << p;

    // No home: the candidates built on it are left out, never made relative.
    for (const auto& home :
         {std::optional<fs::path>{}, std::optional<fs::path>{""}, std::optional<fs::path>{"rel"}}) {
        // No value, an empty path and a relative path all count as having no home, so only the
        // /opt candidate remains.
        const RunnerTable no_home = linux_runner_table(home, "");
        EXPECT_EQ(no_home.crossover_wines, std::vector<fs::path>{"/opt/cxoffice/bin/wine"});
    }
}

TEST(RunnerTables, MacosTable) {
    const RunnerTable t = macos_runner_table(fs::path("/Users/p"));
    EXPECT_EQ(t.open_program, "/usr/bin/open");
    EXPECT_EQ(t.crossover_wines,
              (std::vector<fs::path>{
                  "/Applications/CrossOver.app/Contents/SharedSupport/CrossOver/bin/wine",
                  "/Users/p/Applications/CrossOver.app/Contents/SharedSupport/CrossOver/bin/wine"}));
    EXPECT_EQ(t.wrapper_wine("com.w"),
              fs::path("/Users/p/Library/Application Support/com.w/Libraries/Wine/bin/wine64"));
    // The indexes below show the grouping: programs named wine come before those named wine64,
    // which start at index 6.
    ASSERT_EQ(t.plain_wines.size(), 13u);
    EXPECT_EQ(t.plain_wines.front(), "/opt/homebrew/bin/wine");
    EXPECT_EQ(t.plain_wines[5], "/Applications/Wine Crossover.app/Contents/Resources/wine/bin/wine");
    EXPECT_EQ(t.plain_wines[6], "/opt/homebrew/bin/wine64");
    EXPECT_EQ(t.plain_wines.back(), "/usr/bin/wine");

    for (const auto& home : {std::optional<fs::path>{}, std::optional<fs::path>{"rel/home"}}) {
        const RunnerTable no_home = macos_runner_table(home);
        EXPECT_EQ(no_home.crossover_wines.size(), 1u);
        // The wrapper's path exists only under the home folder, so without one there is no path at
        // all.
        EXPECT_EQ(no_home.wrapper_wine("com.w"), std::nullopt);
    }
}

} // namespace
} // namespace vl
