#pragma once
// A throw-away folder for one test, removed with everything in it when the test ends.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace vl::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// Writes `bytes` to `path`, creating its parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole file as bytes; fails the test when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Sets the modification (and access) time of `path` (a link is followed); fails the test when it
// cannot.
void set_mtime(const std::filesystem::path& path, std::chrono::system_clock::time_point time);

} // namespace vl::test
