#pragma once
// A graphics package release as the tests publish it: the files of `package_files` and the
// settings editor's documents of the test fixtures.

#include "synth/zip_builder.hpp"

namespace vl::test {

// The files of a release with that product version, in archive order.
std::vector<synth::ZipEntry> package_entries(const PeVersion& version);

} // namespace vl::test
