#pragma once
// Builds ZIP archives for the graphics package tests with libzip, and a package that looks like a
// real release: the two DLLs as synthetic Windows programs with a product version, the default INI
// files, the settings editor's documents and a Windows extractor.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pe.hpp"

namespace vl::test {

struct ZipEntry {
    std::string name;     // as stored; a name ending in "/" is a folder entry
    std::string contents; // ignored for folder entries
    bool stored = false;  // stored as is rather than deflated
};

// The archive's bytes.
std::string build_zip(const std::vector<ZipEntry>& entries);

// The files of a release with that product version, in archive order.
std::vector<ZipEntry> package_entries(const PeVersion& version);

} // namespace vl::test
