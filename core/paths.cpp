#include "core/paths.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace vl {

std::filesystem::path launcher_dir(const std::filesystem::path& game) { return game / kLauncherDirName; }

std::filesystem::path patches_dir(const std::filesystem::path& game) {
    return launcher_dir(game) / "patches";
}

std::filesystem::path aside_files_dir(const std::filesystem::path& game) {
    return patches_dir(game) / "files";
}

std::filesystem::path download_dir(const std::filesystem::path& game) {
    return launcher_dir(game) / "download";
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::vector<PathComponent> path_components(std::string_view path) {
    std::vector<PathComponent> out;
    size_t i = 0;
    const bool rooted = !path.empty() && path.front() == '/';
    if (rooted) {
        out.push_back({PathComponent::Kind::Root, "/"});
        while (i < path.size() && path[i] == '/') ++i;
    }
    bool first = true;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (part == ".") {
            // Only a relative path's leading "." is a component of its own.
            if (first && !rooted) out.push_back({PathComponent::Kind::CurDir, "."});
        } else if (part == "..") {
            out.push_back({PathComponent::Kind::ParentDir, ".."});
        } else if (!part.empty()) {
            out.push_back({PathComponent::Kind::Normal, std::string(part)});
        }
        if (!part.empty()) first = false;
        i = j + 1;
    }
    return out;
}

std::filesystem::path normalize_path(const std::filesystem::path& path, size_t count) {
    std::filesystem::path out;
    size_t named = 0;
    for (const auto& c : path_components(path.native())) {
        if (c.kind == PathComponent::Kind::Normal) {
            if (named == count) break;
            ++named;
        }
        out /= c.text;
    }
    return out;
}

std::optional<std::string> component_name(const PathComponent& component) {
    if (component.kind != PathComponent::Kind::Normal) return std::nullopt;
    return lossy_utf8(component.text);
}

bool contains_name(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace vl
