#pragma once
// ZIP archives made with libzip in memory, and the files of a graphics package release: the two
// DLLs as synthetic Windows programs with a product version, the default INI files and a Windows
// extractor. Used by the package tests and by the demo service.

#include <string>
#include <vector>

#include "core/pe.hpp"

namespace vl::synth {

struct ZipEntry {
    std::string name;     // as stored; a name ending in "/" is a folder entry
    std::string contents; // ignored for folder entries
    bool stored = false;  // stored as is rather than deflated
};

// The archive's bytes. Throws std::runtime_error when libzip fails.
std::string build_zip(const std::vector<ZipEntry>& entries);

// The files of a release with that product version, in archive order, without the settings
// editor's documents (the launcher then uses its own).
std::vector<ZipEntry> package_files(const PeVersion& version);

} // namespace vl::synth
