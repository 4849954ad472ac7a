/*
 * Checks how the INI values of a preset are worked out and how the extractor program of the
 * graphics package is run. The preset tests pass a presets and a schema document to
 * preset_values_from, or to preset_values, which looks in a game folder for the package's own
 * documents first, and compare the resulting pairs. The setup tests put a script where the
 * extractor belongs, call run_emberlith_setup, and then read setup.log and the progress events in
 * the sink. The script must be in place before that call, since without an extractor the setup
 * succeeds and does nothing.
 */
#include "app/commands/emberlith_setup.hpp"

#include "app/runtime/recording_sink.hpp"
#include "core/package.hpp"
#include "tests/support/temp_dir.hpp"

#include <pthread.h>

#include <csignal>
#include <future>

#include <gtest/gtest.h>

namespace vl {
namespace {

// The slash at the end is needed, since file names are simply appended. Starting from the source
// folder makes the tests independent of the working directory.
const std::string kFixtures = std::string(VL_SOURCE_DIR) + "/tests/app/commands/fixtures/emberlith_settings/";

struct Fixture {
    std::string presets = test::read_file(kFixtures + "presets.json");
    std::string schema = test::read_file(kFixtures + "schema.json");
};

// The pairs for the documents of these texts; a text that is no document counts as null.
IniPairs values_of(std::string_view presets, std::string_view schema, std::string_view id) {
    // No game folder is involved, so this tests the choice of values apart from the choice of
    // documents.
    return preset_values_from(parse_json_document(presets).value_or(nullptr),
                              parse_json_document(schema).value_or(nullptr), id);
}

std::vector<std::string> keys_of(const IniPairs& pairs) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : pairs) keys.push_back(k);
    return keys;
}

// A preset's own values come first, and the schema's defaults fill in the other keys that presets
// list. Here balanced has seven values of its own and takes EffectLight, Puddles, WaterMemory and
// WindowLight from the schema; ultra has none, and an unknown id is treated the same, so both give
// the defaults.
TEST(PresetValues, Table) {
    const Fixture f;
    const std::vector<std::string> all_keys = {"EffectLight", "FarClipMax",  "LampCount",  "LampShadows",
                                               "Puddles",     "Quality",     "Relief",     "ReliefModels",
                                               "ShaftRange",  "WaterMemory", "WindowLight"};
    const IniPairs defaults = {{"EffectLight", "0.5"},  {"FarClipMax", "1583.0"}, {"LampCount", "32"},
                               {"LampShadows", "0.96"}, {"Puddles", "1.0"},       {"Quality", "3"},
                               {"Relief", "0"},         {"ReliefModels", "0"},    {"ShaftRange", "235.0"},
                               {"WaterMemory", "1"},    {"WindowLight", "2.63"}};
    const struct {
        const char* id;
        IniPairs expected;
    } cases[] = {
        {"performance",
         {{"EffectLight", "0"},
          {"FarClipMax", "0"},
          {"LampCount", "12"},
          {"LampShadows", "0"},
          {"Puddles", "0"},
          {"Quality", "1"},
          {"Relief", "0"},
          {"ReliefModels", "0"},
          {"ShaftRange", "120"},
          {"WaterMemory", "0"},
          {"WindowLight", "1.5"}}},
        {"balanced",
         {{"EffectLight", "0.5"},
          {"FarClipMax", "1100"},
          {"LampCount", "24"},
          {"LampShadows", "0.6"},
          {"Puddles", "1.0"},
          {"Quality", "2"},
          {"Relief", "0"},
          {"ReliefModels", "0"},
          {"ShaftRange", "170"},
          {"WaterMemory", "1"},
          {"WindowLight", "2.63"}}},
        {"ultra", defaults},
        {"no-such-preset", defaults},
    };
    for (const auto& c : cases) {
        const IniPairs got = values_of(f.presets, f.schema, c.id);
        EXPECT_EQ(got, c.expected) << c.id;
        EXPECT_EQ(keys_of(got), all_keys) << c.id; // Saturation, listed by no preset, is never written
    }
}

TEST(PresetValues, ThePackagesOwnDocumentsComeFirst) {
    const Fixture f;
    test::TempDir dir;
    const SettingsDocuments builtin{f.presets, f.schema};
    EXPECT_EQ(preset_values(dir.path(), "balanced", builtin),
              values_of(f.presets, f.schema, "balanced"));

    // The package's own schema with the built-in presets.
    test::write_file(dir / "Emberlith/settings/schema.json",
                     R"({"settings": {"EffectLight": {"default": 0.25}}})");
    const auto pairs = preset_values(dir.path(), "balanced", builtin);
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs.front(), (std::pair<std::string, std::string>{"EffectLight", "0.25"}));
    // The package's schema replaces the built-in one and is not merged with it, so Puddles,
    // WaterMemory and WindowLight no longer have a default and drop out.
    EXPECT_EQ(pairs.size(), 7u + 1u); // the seven values of "balanced" and the one default the schema has

    test::write_file(dir / "Emberlith/settings/presets.json",
                     R"({"presets": [{"id": "mine", "values": {"A": 2}}]})");
    // With the package's presets, A is the one key listed. EffectLight is in the schema but in no
    // preset, so it is not written.
    EXPECT_EQ(preset_values(dir.path(), "mine", builtin), (IniPairs{{"A", "2"}}));

    // A document that repeats a key is replaced by the built-in one, as for the settings editor.
    test::write_file(dir / "Emberlith/settings/presets.json",
                     R"({"presets": [{"id": "mine", "values": {"A": 2, "A": 3}}]})");
    // With the built-in presets back, "mine" is an unknown id and gets defaults, of which the
    // package's schema has just one: EffectLight, 0.25.
    EXPECT_EQ(preset_values(dir.path(), "mine", builtin), (IniPairs{{"EffectLight", "0.25"}}));
}

TEST(PresetValues, BrokenDocuments) {
    const Fixture f;
    // No usable presets list: nothing at all.
    for (const char* presets : {"", "not json", "[]", "{\"presets\": {}}", "{}"}) {
        EXPECT_TRUE(values_of(presets, f.schema, "ultra").empty()) << presets;
    }
    // No schema: keys outside the chosen preset have no text and are left out.
    EXPECT_EQ(values_of(f.presets, "{broken", "balanced"), (IniPairs{{"FarClipMax", "1100"},
                                                                              {"LampCount", "24"},
                                                                              {"LampShadows", "0.6"},
                                                                              {"Quality", "2"},
                                                                              {"Relief", "0"},
                                                                              {"ReliefModels", "0"},
                                                                              {"ShaftRange", "170"}}));
    // ultra has no values of its own, so without defaults nothing is left.
    EXPECT_TRUE(values_of(f.presets, "{broken", "ultra").empty());
}

// Entries that do not fit do not spoil the rest. The first preset with the id wins: Later is true
// in the second "x" but comes out as the schema's false, written "0". Null, List and Obj have no
// text form, and Num has no default, so they are left out.
TEST(PresetValues, ValueKindsAndOddEntries) {
    const std::string presets = R"({"presets": [
        7,
        {"id": 5, "values": {"Num": 3}},
        {"id": "x", "values": {"Text": "Ctrl+F7", "Null": null, "List": [1], "Obj": {}, "Big": 1e20,
                               "Neg": -2, "Third": 0.1}},
        {"id": "x", "values": {"Later": true}},
        {"id": "y", "values": []}
    ]})";
    const std::string schema =
        R"({"settings": {"Later": {"default": false}, "Num": {"label": "no default"}}})";
    EXPECT_EQ(
        values_of(presets, schema, "x"),
        (IniPairs{{"Big", "1e+20"}, {"Later", "0"}, {"Neg", "-2"}, {"Text", "Ctrl+F7"}, {"Third", "0.1"}}));
}

} // namespace
} // namespace vl

namespace vl {
namespace {
namespace fs = std::filesystem;
using std::chrono_literals::operator""s;

// The value grows by 950 in 30 seconds, is rounded down and stays between 0 and 950: 29 s gives
// 950 * 29 / 30 = 918.3, so 918. The full 1000 is kept for an extractor that has ended well, so a
// slow run does not look finished.
TEST(SetupProgress, RisesToNineHundredFiftyOverThirtySeconds) {
    const struct {
        std::chrono::steady_clock::duration elapsed;
        std::uint64_t done;
    } cases[] = {{0s, 0}, {15s, 475}, {29s, 918}, {30s, 950}, {90s, 950}, {-1s, 0}};
    for (const auto& c : cases) EXPECT_EQ(setup_progress(c.elapsed), c.done) << c.elapsed.count();
}

// dir is declared first because game is built from it; it is also destroyed last, after the
// runtime and the sink.
struct SetupFixture {
    test::TempDir dir;
    fs::path game = dir / "Game";
    Runtime runtime{2};
    RecordingSink sink;
    // Call this before the setup runs. The "#!" line and the execute permission together let the
    // system start the script directly, although its name ends in .exe.
    void extractor(const std::string& body) {
        const fs::path exe = game / "Emberlith/lamp_extract.exe";
        test::write_file(exe, "#!/bin/sh\n" + body);
        fs::permissions(exe, fs::perms::owner_all);
    }
};

// A missing extractor counts as success, with no progress event and not even an empty log.
TEST(EmberlithSetup, WithoutExtractorDoesNothing) {
    SetupFixture f;
    fs::create_directories(f.game / "Emberlith");
    ASSERT_TRUE(run_emberlith_setup(f.runtime, f.game, "enUS", 0, 1, f.sink, {}).has_value());
    EXPECT_TRUE(f.sink.events().empty());
    EXPECT_FALSE(fs::exists(f.game / "Emberlith/setup.log"));
}

TEST(EmberlithSetup, RunsTheExtractorWithItsArgumentsAndLog) {
    SetupFixture f;
    // printf puts one argument on each line, so a path with a space would still show as one; pwd
    // shows the working folder, and oops goes to standard error to show that both streams end up
    // in the same log.
    f.extractor("printf '%s\\n' \"$@\"; pwd; echo oops >&2\n");
    ASSERT_TRUE(run_emberlith_setup(f.runtime, f.game, "frFR", 2, 5, f.sink, {}).has_value());
    const std::string g = f.game.string();
    EXPECT_EQ(test::read_file(f.game / "Emberlith/setup.log"),
              "--data\n" + g + "/Data\n--out\n" + g + "/lampdata.bin\n--liquids\n" + g +
                  "/liquiddata.bin\n--liquid-maps\n0,1,530,571\n--water-textures\n" + g +
                  "/Emberlith\n--stamp\n" + g + "/Emberlith/setup.stamp\n--locale\nfrFR\n--background\n" + g +
                  "\noops\n");
    const auto events = f.sink.events_named("progress");
    ASSERT_FALSE(events.empty());
    // The 2 and 5 passed to the call come back as index and count, and done reaches 1000 on
    // success.
    EXPECT_EQ(
        events.back().payload,
        R"({"step":"setup","name":"Emberlith","done":1000,"total":1000,"speed":0,"index":2,"count":5})");
}

TEST(EmberlithSetup, ReportsWhileRunningAndFailsOnABadEnd) {
    SetupFixture f;
    // The extractor waits for a file the test writes once it has seen a progress event.
    const fs::path go = f.dir / "go";
    f.extractor("while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; exit 3\n");
    // The setup blocks until the extractor ends, so it runs on another thread while this one waits
    // for an event and then lets the script go on.
    auto run = std::async(std::launch::async,
                          [&] { return run_emberlith_setup(f.runtime, f.game, "enUS", 0, 1, f.sink, {}); });
    ASSERT_TRUE(f.sink.wait_for("progress", 1, 20s));
    // The script cannot have ended yet, as the file it waits for does not exist, so this event was
    // sent during the run.
    EXPECT_EQ(f.sink.events_named("progress").front().payload,
              R"({"step":"setup","name":"Emberlith","done":0,"total":1000,"speed":0,"index":0,"count":1})");
    test::write_file(go, "");
    const auto result = run.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(error_text_for_ui(result.error()), "setupFailed|");
    for (const auto& e : f.sink.events_named("progress"))
        EXPECT_EQ(e.payload.find("\"done\":1000"), std::string::npos);
}

// The extractor starts with no signal blocked, whatever the launcher's thread blocks, and reads the
// launcher's own standard input.
TEST(EmberlithSetup, TheExtractorHasACleanSignalMaskAndTheLaunchersInput) {
    SetupFixture f;
    // bash, unlike dash, starts its commands with the mask it was given.
    const fs::path exe = f.game / "Emberlith/lamp_extract.exe";
    test::write_file(exe, "#!/bin/bash\ngrep SigBlk /proc/self/status; readlink /proc/self/fd/0\n");
    fs::permissions(exe, fs::perms::owner_all);
    // A child inherits the signal mask of the thread that starts it, so SIGUSR1 is blocked here to
    // see whether the setup clears the mask. If it did not, the logged mask would have a digit
    // other than 0.
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &old);
    const auto r = run_emberlith_setup(f.runtime, f.game, "enUS", 0, 1, f.sink, {});
    // Put back before the first assertion, which could end the test early and leave the signal
    // blocked for the tests after it.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(r.has_value());
    // The second line must name the same target as this process has for descriptor 0, whatever the
    // tests were started with.
    EXPECT_EQ(test::read_file(f.game / "Emberlith/setup.log"),
              "SigBlk:\t0000000000000000\n" + fs::read_symlink("/proc/self/fd/0").string() + "\n");
}

// A native extractor, as the package installs it, runs directly.
TEST(EmberlithSetup, ANativeExtractorFromThePackageRuns) {
    SetupFixture f;
    // The test sets no permission itself, so a script that runs shows that the extractor was made
    // runnable along the way.
    ASSERT_TRUE(install_package_files(f.game,
                                      {{"version.dll", "p"},
                                       {"Quennmist.dll", "r"},
                                       {"Emberlith/lamp_extract.exe", "#!/bin/sh\necho extracted\n"}},
                                      PackageVersion{{1, 0, 0, 0}}));
    const auto r = run_emberlith_setup(f.runtime, f.game, "enUS", 0, 1, f.sink, {});
    ASSERT_TRUE(r.has_value()) << error_text_for_ui(r.error());
    EXPECT_EQ(test::read_file(f.game / "Emberlith/setup.log"), "extracted\n");
}

// A Windows extractor runs through the game's runner, with its paths as Wine's Z: drive shows them.
TEST(EmberlithSetup, AWindowsExtractorRunsThroughTheGamesRunner) {
    SetupFixture f;
    test::write_file(f.game / "Emberlith/lamp_extract.exe", "MZ\x90\x00 a Windows program");
    const fs::path wine = f.dir / "bin/wine";
    // Prints what the runner is given: its arguments line by line and the prefix from its
    // environment.
    test::write_file(wine, "#!/bin/sh\nprintf '%s\\n' \"$@\"; echo \"prefix=$WINEPREFIX\"\n");
    fs::permissions(wine, fs::perms::owner_all);
    RunnerTable table;
    table.plain_wines = {wine};
    const fs::path prefix = f.dir / "pfx";
    ASSERT_TRUE(run_emberlith_setup(f.runtime, f.game, "deDE", 0, 1, f.sink,
                                    GameRunner{WinePrefixHost{prefix}, table})
                    .has_value());
    // A game at /tmp/t/Game becomes Z:\tmp\t\Game: the slashes turn round and the drive goes in
    // front.
    std::string w = f.game.string();
    for (auto& c : w)
        if (c == '/') c = '\\';
    w = "Z:" + w;
    // The extractor itself is named by its Unix path, as the runner's first argument. The paths
    // among the options have the Windows form, and 0,1,530,571 is passed unchanged.
    EXPECT_EQ(test::read_file(f.game / "Emberlith/setup.log"),
              (f.game / "Emberlith/lamp_extract.exe").string() + "\n--data\n" + w + "\\Data\n--out\n" + w +
                  "\\lampdata.bin\n--liquids\n" + w + "\\liquiddata.bin\n--liquid-maps\n0,1,530,571\n" +
                  "--water-textures\n" + w + "\\Emberlith\n--stamp\n" + w +
                  "\\Emberlith\\setup.stamp\n--locale\ndeDE\n--background\nprefix=" + prefix.string() + "\n");

    // Without a runner it cannot run at all.
    const auto r = run_emberlith_setup(f.runtime, f.game, "deDE", 0, 1, f.sink, GameRunner{});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(error_text_for_ui(r.error()), "noRunner|");
}

TEST(EmberlithSetup, Failures) {
    {
        SetupFixture f; // not runnable: no "#!" line and no permission to run
        test::write_file(f.game / "Emberlith/lamp_extract.exe", "\x7f"
                                                                "ELF");
        const auto r = run_emberlith_setup(f.runtime, f.game, "enUS", 0, 1, f.sink, {});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(error_text_for_ui(r.error()), "setupFailed|");
    }
    {
        SetupFixture f; // the log cannot be made: a folder stands in its place
        f.extractor("exit 0\n");
        // The script itself would succeed, so the error can only come from the log.
        fs::create_directories(f.game / "Emberlith/setup.log");
        const auto r = run_emberlith_setup(f.runtime, f.game, "enUS", 0, 1, f.sink, {});
        ASSERT_FALSE(r.has_value());
        // rfind with position 0 looks at the start alone, so this asks whether the text begins
        // with "other|" and leaves the reason behind it open.
        EXPECT_EQ(error_text_for_ui(r.error()).rfind("other|", 0), 0u) << error_text_for_ui(r.error());
    }
}

} // namespace
} // namespace vl
