/*
 * Checks the path from a requested address to the bytes of a page file stored in the program.
 * request_path() decodes and vets the address, the table finds an entry by its exact key,
 * decompress() restores the bytes, and content_type_for() picks the type from the name. Two tables
 * are compared with the folders they were made from: a small probe table with awkward files and
 * the program's own.
 */
#include "app/shell/assets.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace vl::test {
// Declared outside the unnamed namespace, since inside it the name would be local to this source
// and not link to the table defined elsewhere.
const shell::AssetTable& probe_assets();

namespace {

namespace fs = std::filesystem;

// Every file of the folder is in the table under "/" + its relative path, byte for byte, and the
// table holds nothing else.
void expect_round_trip(const shell::AssetTable& table, const fs::path& folder) {
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The walk also yields folders, which have no entry of their own in the table.
        if (!entry.is_regular_file()) {
            continue;
        }
        ++files;
        // generic_string() writes forward slashes, so sub/pixel.png in the folder becomes the key
        // "/sub/pixel.png".
        const std::string key = "/" + entry.path().lexically_relative(folder).generic_string();
        const shell::Asset* asset = table.find(key);
        ASSERT_NE(asset, nullptr) << key;
        auto bytes = shell::decompress(*asset);
        ASSERT_TRUE(bytes) << key;
        EXPECT_EQ(*bytes, read_file(entry.path())) << key;
    }
    // Without this an empty folder and an empty table would pass.
    EXPECT_GT(files, 0u);
    // Each file was found under its own key, so equal counts leave no room for extra entries.
    EXPECT_EQ(table.entries().size(), files);
}

TEST(StoredAssets, ProbeTableRoundTripsEveryFile) {
    // Holds a binary picture, an empty file and a nested folder.
    expect_round_trip(probe_assets(), VL_PROBE_PAGES);
}

TEST(StoredAssets, ProgramTableRoundTripsEveryFile) {
    expect_round_trip(shell::stored_assets(), VL_STORED_PAGES);
    EXPECT_NE(shell::stored_assets().find("/index.html"), nullptr);
}

TEST(StoredAssets, LookupIsExact) {
    const auto& table = probe_assets();
    EXPECT_NE(table.find("/index.html"), nullptr);
    EXPECT_NE(table.find("/sub/pixel.png"), nullptr);
    EXPECT_NE(table.find("/empty.txt"), nullptr);
    // The lookup does not fold case, decode, resolve dots or drop a query; what needs decoding
    // goes through request_path() first.
    for (const char* path : {"", "/", "index.html", "/index.html/", "/INDEX.HTML", "/./index.html",
                             "/sub/../index.html", "//index.html", "/index.html?x=1", "/%69ndex.html", "/sub",
                             "/sub/", "sub/pixel.png", "/index.htm", "/index.html\n"}) {
        EXPECT_EQ(table.find(path), nullptr) << '"' << path << '"';
    }
}

TEST(StoredAssets, DamagedEntryIsAnErrorNotGarbage) {
    static const unsigned char junk[] = {0x1b, 0xff, 0x00, 0x42, 0x13};
    const shell::Asset asset{"/x.js", junk, sizeof junk, 12};
    EXPECT_FALSE(shell::decompress(asset));
    // A valid stream whose length disagrees with the table is refused too.
    const auto& real = *probe_assets().find("/data.json");
    // A copy with intact data, so the size that is off by one is the sole reason for the refusal.
    shell::Asset longer = real;
    longer.original_size += 1;
    EXPECT_FALSE(shell::decompress(longer));
}

TEST(StoredAssets, ContentTypes) {
    // The capital .CSS shows that case is ignored, and /js.folder/readme that a dot in a folder's
    // name is no extension. Unknown names fall back to plain bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-4f2a.js", "text/javascript; charset=utf-8"},
        {"/assets/index-4f2a.CSS", "text/css; charset=utf-8"},
        {"/assets/fr-1b.json", "application/json"},
        {"/logo.webp", "image/webp"},
        {"/vornite.svg", "image/svg+xml"},
        {"/assets/lexend-latin-400-normal.woff2", "font/woff2"},
        {"/assets/lexend-latin-400-normal.woff", "font/woff"},
        {"/friz-quadrata.ttf", "font/ttf"},
        {"/sub/pixel.png", "image/png"},
        {"/js.folder/readme", "application/octet-stream"},
        {"/noext", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(shell::content_type_for(path), type) << path;
    }
}

TEST(Assets, RequestPathIsDecodedOnceAndRefusedOutsideTheTable) {
    // The checks apply to the decoded text, so %2E%2E is refused like "..". In "/%2541" the %25
    // becomes "%" and the 41 after it stays, giving "/%41".
    const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
        {"/index.html", "/index.html"},
        {"/sub/na%20me%C3%A9.txt", "/sub/na me\xc3\xa9.txt"},
        {"/a%2Fb", "/a/b"},
        {"/%2541", "/%41"}, // once only
        {"/%4a%4A", "/JJ"},
        {"/bad%", std::nullopt},
        {"/bad%4", std::nullopt},
        {"/bad%zz", std::nullopt},
        {"/../data.json", std::nullopt},
        {"/sub/%2E%2E/data.json", std::nullopt},
        {"/a%2F..%2Fb", std::nullopt},
        {"/nul%00.txt", std::nullopt},
        {"/back%5Cslash", std::nullopt},
        {"/back\\slash", std::nullopt},
    };
    for (const auto& [encoded, decoded] : cases) {
        EXPECT_EQ(shell::request_path(encoded), decoded) << encoded;
    }
}

} // namespace
} // namespace vl::test
