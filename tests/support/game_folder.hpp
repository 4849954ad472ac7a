#pragma once
// Builds a fake game client folder for tests: Wow.exe (a synthetic 32-bit executable with a
// version resource), Data/lichking.MPQ and language folders with their locale MPQ.

#include <filesystem>
#include <string>
#include <vector>

#include "synth/pe_builder.hpp"

namespace vl::test {

struct GameSpec {
    bool wow = true;                             // write Wow.exe
    synth::PeSpec exe;                                  // its headers and version (3.3.5.12340 by default)
    bool lichking = true;                        // write Data/lichking.MPQ
    std::vector<std::string> locales = {"enUS"}; // Data/<name>/locale-<name>.MPQ for each
};

// Creates the folder `dir` (with parents) and the files `spec` asks for; returns `dir`.
std::filesystem::path make_game_folder(const std::filesystem::path& dir, const GameSpec& spec = {});

} // namespace vl::test
