/*
 * Covers the steps from a requested URL path to a stored file: decoding the path into a key,
 * finding the entry, unpacking its bytes and choosing a content type from the extension. The
 * lookup compares raw text, so an escaped path must be decoded first. Entries are only read here;
 * unpacking gives a new string.
 */
#include "app/shell/assets.hpp"

#include "core/text.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vl::shell {

const Asset* AssetTable::find(std::string_view path) const {
    // Binary search: it relies on the entries being sorted by path in byte order, and an unsorted
    // table would make existing files seem absent.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                               [](const Asset& a, std::string_view p) { return a.path < p; });
    if (it == entries_.end() || it->path != path || it->data == nullptr) {
        return nullptr;
    }
    return &*it;
}

std::optional<std::string> request_path(std::string_view encoded) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string path;
    path.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path += encoded[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%2" the escape starts at 1, and 1 + 2 reaches
        // the length 3, so it is refused.
        if (i + 2 >= encoded.size() || hex(encoded[i + 1]) < 0 || hex(encoded[i + 2]) < 0) {
            return std::nullopt;
        }
        // "%2F" gives 2 * 16 + 15 = 47, the slash. The result isn't scanned again, so "%252F" ends
        // as the text "%2F".
        path += static_cast<char>(hex(encoded[i + 1]) * 16 + hex(encoded[i + 2]));
        i += 2;
    }
    // Tested after decoding, so that an escaped form such as "%2e%2e" is caught too.
    if (path.find("..") != std::string::npos || path.find('\0') != std::string::npos ||
        path.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    return path;
}

Result<std::string> decompress(const Asset& asset) {
    std::string out(asset.original_size, '\0');
    std::size_t size = out.size();
    auto* dest = reinterpret_cast<uint8_t*>(out.data());
    // An empty file still has a one-byte stream; the decoder wants a valid pointer for it.
    uint8_t spare = 0;
    // size goes in as the room available and comes back as the bytes written, so a stream that
    // unpacks to fewer bytes than recorded also fails.
    if (BrotliDecoderDecompress(asset.size, asset.data, &size, out.empty() ? &spare : dest) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != asset.original_size) {
        return fail(Error::message("stored asset " + std::string(asset.path) + " is damaged"));
    }
    return out;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".webp", "image/webp"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".wasm", "application/wasm"},
    }};
    // Without a slash, rfind gives npos and adding 1 wraps to 0, which keeps the whole path.
    const std::string_view name = path.substr(std::min(path.size(), path.rfind('/') + 1));
    for (const auto& [ext, type] : types) {
        if (ends_with_ascii_ci(name, ext)) {
            return type;
        }
    }
    return "application/octet-stream";
}

} // namespace vl::shell
