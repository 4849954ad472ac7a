/*
 * Combines synthesized release files with the settings documents read from the source tree's
 * fixtures.
 */
#include "tests/support/package_builder.hpp"

#include "tests/support/temp_dir.hpp"

namespace vl::test {

std::vector<synth::ZipEntry> package_entries(const PeVersion& version) {
    const std::string fixtures =
        std::string(VL_SOURCE_DIR) + "/tests/app/commands/fixtures/emberlith_settings/";
    std::vector<synth::ZipEntry> entries = synth::package_files(version);
    // Inserts before the last entry so that it stays last in the archive; this needs at least one
    // entry to be there.
    entries.insert(entries.end() - 1,
                   {{"Emberlith/settings/presets.json", read_file(fixtures + "presets.json")},
                    {"Emberlith/settings/schema.json", read_file(fixtures + "schema.json")}});
    return entries;
}

} // namespace vl::test
