/*
 * Lays out a client folder on disk from a spec, with short marker texts in place of real archives
 * and a synthesized executable beside the data folder.
 */
#include "tests/support/game_folder.hpp"

#include "tests/support/temp_dir.hpp"

namespace vl::test {

std::filesystem::path make_game_folder(const std::filesystem::path& dir, const GameSpec& spec) {
    std::filesystem::create_directories(dir / "Data");
    if (spec.wow) synth::write_pe(dir / "Wow.exe", spec.exe);
    if (spec.lichking) write_file(dir / "Data/lichking.MPQ", "MPQ\x1A lichking");
    for (const auto& locale : spec.locales)
        write_file(dir / "Data" / locale / ("locale-" + locale + ".MPQ"), "MPQ\x1A " + locale);
    return dir;
}

} // namespace vl::test
