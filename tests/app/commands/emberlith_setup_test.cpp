#include "app/commands/emberlith_setup.hpp"

#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace vl {
namespace {

const std::string kFixtures = std::string(VL_SOURCE_DIR) + "/tests/app/commands/fixtures/emberlith_settings/";

struct Fixture {
    std::string presets = test::read_file(kFixtures + "presets.json");
    std::string schema = test::read_file(kFixtures + "schema.json");
};

std::vector<std::string> keys_of(const IniPairs& pairs) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : pairs) keys.push_back(k);
    return keys;
}

TEST(PresetValues, Table) {
    const Fixture f;
    const std::vector<std::string> all_keys = {"EffectLight", "FarClipMax", "LampCount", "LampShadows",
                                               "Puddles",     "Quality",    "Relief",    "ReliefModels",
                                               "ShaftRange",  "WaterMemory", "WindowLight"};
    const IniPairs defaults = {{"EffectLight", "0.5"}, {"FarClipMax", "1583.0"}, {"LampCount", "32"},
                               {"LampShadows", "0.96"}, {"Puddles", "1.0"},      {"Quality", "3"},
                               {"Relief", "0"},        {"ReliefModels", "0"},    {"ShaftRange", "235.0"},
                               {"WaterMemory", "1"},   {"WindowLight", "2.63"}};
    const struct {
        const char* id;
        IniPairs expected;
    } cases[] = {
        {"performance",
         {{"EffectLight", "0"}, {"FarClipMax", "0"}, {"LampCount", "12"}, {"LampShadows", "0"}, {"Puddles", "0"},
          {"Quality", "1"}, {"Relief", "0"}, {"ReliefModels", "0"}, {"ShaftRange", "120"}, {"WaterMemory", "0"},
          {"WindowLight", "1.5"}}},
        {"balanced",
         {{"EffectLight", "0.5"}, {"FarClipMax", "1100"}, {"LampCount", "24"}, {"LampShadows", "0.6"},
          {"Puddles", "1.0"}, {"Quality", "2"}, {"Relief", "0"}, {"ReliefModels", "0"}, {"ShaftRange", "170"},
          {"WaterMemory", "1"}, {"WindowLight", "2.63"}}},
        {"ultra", defaults},
        {"no-such-preset", defaults},
    };
    for (const auto& c : cases) {
        const IniPairs got = preset_values_from(f.presets, f.schema, c.id);
        EXPECT_EQ(got, c.expected) << c.id;
        EXPECT_EQ(keys_of(got), all_keys) << c.id; // Saturation, listed by no preset, is never written
    }
}

TEST(PresetValues, BrokenDocuments) {
    const Fixture f;
    // No usable presets list: nothing at all.
    for (const char* presets : {"", "not json", "[]", "{\"presets\": {}}", "{}"}) {
        EXPECT_TRUE(preset_values_from(presets, f.schema, "ultra").empty()) << presets;
    }
    // No schema: keys outside the chosen preset have no text and are left out.
    EXPECT_EQ(preset_values_from(f.presets, "{broken", "balanced"),
              (IniPairs{{"FarClipMax", "1100"}, {"LampCount", "24"}, {"LampShadows", "0.6"}, {"Quality", "2"},
                        {"Relief", "0"}, {"ReliefModels", "0"}, {"ShaftRange", "170"}}));
    EXPECT_TRUE(preset_values_from(f.presets, "{broken", "ultra").empty());
}

TEST(PresetValues, ValueKindsAndOddEntries) {
    const std::string presets = R"({"presets": [
        7,
        {"id": 5, "values": {"Num": 3}},
        {"id": "x", "values": {"Text": "Ctrl+F7", "Null": null, "List": [1], "Obj": {}, "Big": 1e20,
                               "Neg": -2, "Third": 0.1}},
        {"id": "x", "values": {"Later": true}},
        {"id": "y", "values": []}
    ]})";
    const std::string schema = R"({"settings": {"Later": {"default": false}, "Num": {"label": "no default"}}})";
    EXPECT_EQ(preset_values_from(presets, schema, "x"),
              (IniPairs{{"Big", "1e+20"}, {"Later", "0"}, {"Neg", "-2"}, {"Text", "Ctrl+F7"}, {"Third", "0.1"}}));
}

} // namespace
} // namespace vl
