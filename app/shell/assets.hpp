#pragma once
// The page's files, compiled into the program: a read-only table of brotli-compressed entries,
// each keyed by its path inside the page's origin ("/index.html"), sorted by key.

#include "core/error.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vl::shell {

struct Asset {
    std::string_view path;
    const unsigned char* data = nullptr; // brotli stream
    std::size_t size = 0;
    std::size_t original_size = 0;
};

class AssetTable {
public:
    explicit AssetTable(std::span<const Asset> entries) : entries_(entries) {}
    // Exact match of the whole path, leading "/" included; nothing is normalised or decoded here.
    const Asset* find(std::string_view path) const;
    std::span<const Asset> entries() const { return entries_; }

private:
    std::span<const Asset> entries_;
};

// The table key for a requested URL path: percent-escapes decoded once. Nothing for a malformed
// escape or a decoded path holding "..", a NUL byte or a backslash.
std::optional<std::string> request_path(std::string_view encoded);

// The entry's original bytes.
Result<std::string> decompress(const Asset& asset);

// The Content-Type sent with a path, from its extension (ASCII case ignored).
std::string_view content_type_for(std::string_view path);

// The launcher's own page (generated at build time from the front end's build output).
const AssetTable& stored_assets();

} // namespace vl::shell
