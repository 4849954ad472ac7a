// The graphics package commands on fixture game folders, called through the dispatcher.

#include "app/commands/builtin_settings.hpp"
#include "app/commands/emberlith_commands.hpp"
#include "tests/app/commands/command_fixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace vl {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A test starts with no game folder in the preferences, which is why a first call can answer
// noGame. Commands go through call(), whose answer is JSON text on success and usually a text such
// as "cannotWrite|Quennmist.dll" on failure, with the kind before the bar and the detail, which
// may be empty, after it.
class EmberlithCommands : public test::CommandFixture {
protected:
    fs::path game() const { return tmp / "game"; }

    // A game folder with the package installed (version from the marker) and its INI.
    void install_package(const std::string& version = "2.0") {
        write_file(game() / "version.dll", "proxy");
        write_file(game() / "Quennmist.dll", "renderer");
        write_file(game() / "Veskaroth/emberlith.txt", version);
        // Later tests compare this file byte for byte, so its section line, its CRLF line ends and
        // the order of its keys matter.
        write_file(game() / "Quennmist.ini", "[Quennmist]\r\nEnable=1\r\nFog=0.5\r\n");
        set_prefs_directly([&](Prefs& p) {
            p.gameDir = game().string();
            p.emberlith = true;
        });
    }

    // A backup folder whose modification time is `seconds` after the epoch.
    void make_backup(const std::string& name, const std::map<std::string, std::string>& files,
                     std::int64_t seconds) {
        const fs::path folder = game() / "Veskaroth/backup" / name;
        fs::create_directories(folder);
        for (const auto& [rel, bytes] : files) write_file(folder / rel, bytes);
        // Set last, because creating files inside changes the folder's modification time, and the
        // tests tell the older backup from the newer by that time. The two entries are the access
        // and the modification time.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    }

    std::string log_text() { return fs::exists(state->log_path()) ? read_file(state->log_path()) : ""; }

    // Uses EXPECT_TRUE because ASSERT_TRUE needs a function that returns void. A failed command
    // gives a null value instead of a parse exception on its error text.
    static json ok_json(const CommandAnswer& a) {
        EXPECT_TRUE(a.ok) << a.text;
        return a.ok ? json::parse(a.text) : json();
    }
};

// Walks through the checks one by one: no game folder, then a folder without the package, then a
// package without its INI. The last is a file error with the file's name, not notInstalled.
TEST_F(EmberlithCommands, ReadSettingsNeedsAGameAndAPackage) {
    EXPECT_EQ(call("read_settings", json::object()).text, "noGame|");
    set_prefs_directly([&](Prefs& p) { p.gameDir = game().string(); });
    fs::create_directories(game());
    EXPECT_EQ(call("read_settings", json::object()).text, "notInstalled|");
    install_package();
    fs::remove(game() / "Quennmist.ini");
    const auto missing = call("read_settings", json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.text.starts_with("other|Quennmist.ini: ")) << missing.text;
}

TEST_F(EmberlithCommands, ReadSettingsAnswersTheFourKeysInOrderWithTheBuiltInDocuments) {
    install_package();
    const auto answer = call("read_settings", json::object());
    ASSERT_TRUE(answer.ok) << answer.text;
    // ojson keeps the keys as they were written; json would sort them to path, presets, schema,
    // values and hide a wrong order.
    const auto file = ojson::parse(answer.text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : file.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "presets", "values", "path"}));
    const auto builtin = builtin_settings_documents();
    EXPECT_EQ(file["schema"], ojson::parse(builtin.schema));
    EXPECT_EQ(file["presets"], ojson::parse(builtin.presets));
    EXPECT_EQ(file["values"], ojson({{"Enable", "1"}, {"Fog", "0.5"}}));
    EXPECT_EQ(file["path"], (game() / "Quennmist.ini").string());
}

// The two documents are judged separately: the valid schema is taken from the package, while the
// broken presets next to it give way to the built-in ones.
TEST_F(EmberlithCommands, ThePackagesOwnDocumentsWinWhenTheyAreValidJson) {
    install_package();
    write_file(game() / "Emberlith/settings/schema.json", R"({"settings": {"Fog": {"default": 1}}})");
    write_file(game() / "Emberlith/settings/presets.json", "{broken");
    auto file = ok_json(call("read_settings", json::object()));
    EXPECT_EQ(file["schema"], json::parse(R"({"settings": {"Fog": {"default": 1}}})"));
    EXPECT_EQ(file["presets"], json::parse(builtin_settings_documents().presets));

    // A repeated key makes the document unusable, as anywhere else.
    write_file(game() / "Emberlith/settings/schema.json", R"({"a": 1, "a": 2})");
    file = ok_json(call("read_settings", json::object()));
    EXPECT_EQ(file["schema"], json::parse(builtin_settings_documents().schema));
}

TEST_F(EmberlithCommands, TheBuiltInDocumentsDriveThePresetValues) {
    fs::create_directories(game());
    std::vector<std::string> keys;
    std::map<std::string, std::string> ultra;
    // The game folder is empty, so the built-in documents decide. The order is checked on keys,
    // since the map sorts whatever it is given.
    for (const auto& [key, value] : preset_values(game(), "ultra", builtin_settings_documents())) {
        keys.push_back(key);
        ultra[key] = value;
    }
    EXPECT_EQ(ultra["FarClipMax"], "1583.0");
    EXPECT_EQ(ultra["ShaftRange"], "235.0");
    EXPECT_EQ(keys, (std::vector<std::string>{"EffectLight", "FarClipMax", "LampCount", "LampShadows",
                                              "Puddles", "Quality", "Relief", "ReliefModels", "ShaftRange",
                                              "WaterMemory", "WindowLight"}));
}

// A key already in the file is changed in its place, and new ones are added at the end in sorted
// order: Fog goes from 0.5 to 0.7 on its old line, then Aa and Zoom follow, though Zoom was given
// first. Enable, which was not sent, keeps its value.
TEST_F(EmberlithCommands, WriteSettingsWritesSortedPairsAndAnswersTheReloadedFile) {
    install_package();
    const auto file =
        ok_json(call("write_settings", {{"values", {{"Zoom", "2"}, {"Fog", "0.7"}, {"Aa", "x"}}}}));
    EXPECT_EQ(read_file(game() / "Quennmist.ini"),
              "[Quennmist]\r\nEnable=1\r\nFog=0.7\r\nAa=x\r\nZoom=2\r\n");
    EXPECT_EQ(file["values"], json({{"Aa", "x"}, {"Enable", "1"}, {"Fog", "0.7"}, {"Zoom", "2"}}));

    // Written while the game runs; without a package the write happens and the answer says so.
    state->game_running = true;
    // Without version.dll the package counts as not installed, even though Quennmist.dll and the
    // version marker remain.
    fs::remove(game() / "version.dll");
    EXPECT_EQ(call("write_settings", {{"values", {{"Fog", "1"}}}}).text, "notInstalled|");
    EXPECT_EQ(read_file(game() / "Quennmist.ini"), "[Quennmist]\r\nEnable=1\r\nFog=1\r\nAa=x\r\nZoom=2\r\n");
}

TEST_F(EmberlithCommands, WriteSettingsRefusesWhatWouldInjectLinesOrSections) {
    install_package();
    const std::string before = read_file(game() / "Quennmist.ini");
    // Written as key=value, "[Other" with "]" would give the line [Other=], which reads as a
    // section, and "Fog=1" with "2" would give Fog=1=2, a value for Fog. The text with the null
    // character needs its length, 2, or it would end before that character.
    const json bad[] = {
        {{"Fog", "1\r\n[Other]"}}, {{"Fog\n", "1"}}, {{"Fog", std::string("1\0", 2)}},
        {{"[Other", "]"}},         {{"Fog=1", "2"}},
    };
    for (const auto& values : bad) {
        const auto answer = call("write_settings", {{"values", values}});
        EXPECT_FALSE(answer.ok) << values.dump();
        EXPECT_TRUE(answer.text.starts_with("other|cannot write Quennmist.ini: ")) << answer.text;
    }
    EXPECT_EQ(read_file(game() / "Quennmist.ini"), before);

    // One key twice in different letter case: the file would depend on the pairs' order.
    for (const json& values : {json{{"FOG", "1"}, {"Fog", "2"}}, json{{"fog", "1"}, {"Fog", "1"}, {"Sky", "0"}}}) {
        // The second set is refused although fog and Fog have equal values, and the valid Sky
        // beside them is not written either.
        const auto twice = call("write_settings", {{"values", values}});
        EXPECT_FALSE(twice.ok) << values.dump();
        EXPECT_EQ(twice.text.substr(0, twice.text.find(": ") + 2), "other|cannot write Quennmist.ini: ");
        EXPECT_NE(twice.text.find("\"Fog\""), std::string::npos) << twice.text;
    }
    EXPECT_EQ(read_file(game() / "Quennmist.ini"), before);

    // A number where text belongs fails while the arguments are read, so this answer has no
    // "other|" in front.
    const auto number = call("write_settings", {{"values", {{"Fog", 1}}}});
    EXPECT_TRUE(number.text.starts_with("invalid args `values` for command `write_settings`")) << number.text;
    EXPECT_EQ(read_file(game() / "Quennmist.ini"), before);
}

TEST_F(EmberlithCommands, UninstallRemovesThePackageAndSwitchesThePreferenceOff) {
    install_package();
    // Files the package can have beyond those of install_package(), some in folders of their own,
    // and Wow.exe, which belongs to the game and must stay.
    for (const char* f : {"Quennmist-regions.ini", "lampdata.bin", "Quennmist-spots.txt",
                          "Emberlith-Setup.cmd", "Quennmist-spots/a.jpg", "Emberlith/defaults/Quennmist.ini",
                          "Veskaroth/hold.txt", "Veskaroth/backup/Emberlith-1.0.0/version.dll", "Wow.exe",
                          "Emberlith/ setup-done"}) {
        write_file(game() / f, "x");
    }
    EXPECT_EQ(call("uninstall_emberlith", json::object()).text, "null");
    for (const char* gone :
         {"version.dll", "Quennmist.dll", "Quennmist.ini", "Quennmist-regions.ini", "lampdata.bin",
          "Quennmist-spots.txt", "Emberlith-Setup.cmd", "Quennmist-spots", "Emberlith",
          "Veskaroth/emberlith.txt", "Veskaroth/hold.txt", "Veskaroth/backup"}) {
        // symlink_status looks at the entry itself, so a link left behind without a target would
        // still count as there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(game() / gone))) << gone;
    }
    EXPECT_TRUE(fs::exists(game() / "Wow.exe"));
    EXPECT_FALSE(prefs_snapshot(*state).emberlith);
    EXPECT_NE(log_text().find(" Emberlith uninstalled\n"), std::string::npos);
    // A second call finds nothing to remove and succeeds all the same.
    EXPECT_EQ(call("uninstall_emberlith", json::object()).text, "null");
}

// Shows the order of the work: version.dll is already gone, the folder stops the command, and the
// INI, which comes later, is untouched. The preference stays on because the removal did not
// finish.
TEST_F(EmberlithCommands, UninstallStopsAtAFolderNamedLikeAPackageFile) {
    install_package();
    fs::remove(game() / "Quennmist.dll");
    fs::create_directories(game() / "Quennmist.dll"); // empty: a generic remove would take it
    EXPECT_EQ(call("uninstall_emberlith", json::object()).text, "cannotWrite|Quennmist.dll");
    EXPECT_FALSE(fs::exists(game() / "version.dll"));
    EXPECT_TRUE(fs::is_directory(game() / "Quennmist.dll"));
    EXPECT_TRUE(fs::exists(game() / "Quennmist.ini"));
    EXPECT_TRUE(prefs_snapshot(*state).emberlith);
}

TEST_F(EmberlithCommands, UninstallAnswersAStoreFailureWithTheFileAndWhy) {
    install_package();
    // A folder holding a file where prefs.json belongs: the new file cannot be renamed over it.
    fs::remove(state->prefs_path());
    write_file(state->prefs_path() / "x", "");
    const auto answer = call("uninstall_emberlith", json::object());
    EXPECT_EQ(answer.text, "other|cannot write " + state->prefs_path().string() + ": Is a directory");
    // The files are deleted before the preference is stored, so they are gone although the command
    // failed. The preference in memory stays on, and no success is logged.
    EXPECT_FALSE(fs::exists(game() / "Quennmist.dll"));
    EXPECT_TRUE(prefs_snapshot(*state).emberlith);
    EXPECT_EQ(log_text().find("Emberlith uninstalled"), std::string::npos);
}

// Switching the package on stores the preference first; a store that fails answers like every
// other failed store of the preferences, with the file and why, and runs nothing.
TEST_F(EmberlithCommands, InstallAnswersAStoreFailureWithTheFileAndWhy) {
    install_package();
    // Starts from off, so a switch that stayed in memory after the failed store would show as true
    // below.
    set_prefs_directly([](Prefs& p) { p.emberlith = false; });
    fs::remove(state->prefs_path());
    write_file(state->prefs_path() / "x", "");
    const auto answer = call("install_emberlith", json::object());
    EXPECT_EQ(answer.text, "other|cannot write " + state->prefs_path().string() + ": Is a directory");
    EXPECT_FALSE(prefs_snapshot(*state).emberlith);
    EXPECT_EQ(log_text(), "");
}

TEST_F(EmberlithCommands, UninstallAndRollbackRefuseWhileTheGameRunsOrWithoutAGame) {
    EXPECT_EQ(call("uninstall_emberlith", json::object()).text, "noGame|");
    EXPECT_EQ(call("rollback_emberlith", json::object()).text, "noGame|");
    install_package();
    state->game_running = true;
    EXPECT_EQ(call("uninstall_emberlith", json::object()).text, "gameRunning|");
    EXPECT_EQ(call("rollback_emberlith", json::object()).text, "gameRunning|");
    EXPECT_TRUE(fs::exists(game() / "version.dll"));
}

// A rollback restores the backup's files, deletes what its added.txt lists, writes both markers
// and drops the used backup. The first call goes from 2.0 to 1.5.0 and the second on to 1.0.0.
TEST_F(EmberlithCommands, RollbackRestoresTheNewerOfTwoBackupsAndPinsIt) {
    install_package("2.0");
    write_file(game() / "Quennmist.dll", "renderer 2");
    write_file(game() / "Emberlith/new.txt", "added by 2.0");
    write_file(game() / "Data/x.MPQ", "added by 2.0 as well");
    write_file(game() / "Emberlith/newer.txt", "added by 2.0");
    write_file(game() / "Data/y.MPQ", "added by 2.0");
    write_file(tmp / "outside.txt", "not the launcher's");
    // This added.txt has just an empty line, so the second rollback has nothing to delete. Its
    // time, 1000 against 2000 seconds, makes this backup the older one.
    make_backup("Emberlith-1.0.0", {{"Quennmist.dll", "renderer 1.0"}, {"added.txt", "\r\n"}}, 1000);
    // The name repeats the prefix and has a two-part version, and still comes out as 1.5.0. The
    // list mixes line forms: with spaces around them, backslashes or leading slashes, paths still
    // name files inside the game folder; the empty line names nothing, and ../outside.txt leads
    // out of the folder and is passed over.
    make_backup("Emberlith-Emberlith-1.5",
                {{"Quennmist.dll", "renderer 1.5"},
                 {"Emberlith/defaults/Quennmist.ini", "[Quennmist]\r\n"},
                 {"added.txt", " Emberlith/new.txt \r\nData\\x.MPQ\r\n../outside.txt\r\n\r\n"
                               "\\Emberlith\\newer.txt\r\n//Data/y.MPQ\r\n"}},
                2000);

    const auto answer = call("rollback_emberlith", json::object());
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "\"1.5.0\"");
    EXPECT_EQ(read_file(game() / "Quennmist.dll"), "renderer 1.5");
    EXPECT_EQ(read_file(game() / "Emberlith/defaults/Quennmist.ini"), "[Quennmist]\r\n");
    EXPECT_FALSE(fs::exists(game() / "Emberlith/new.txt"));
    EXPECT_FALSE(fs::exists(game() / "Data/x.MPQ")) << "a backslash line names the same file";
    EXPECT_FALSE(fs::exists(game() / "Emberlith/newer.txt")) << "so does a line with a leading backslash";
    EXPECT_FALSE(fs::exists(game() / "Data/y.MPQ")) << "and one with leading slashes";
    EXPECT_EQ(read_file(tmp / "outside.txt"), "not the launcher's");
    EXPECT_FALSE(fs::exists(game() / "added.txt"));
    EXPECT_EQ(read_file(game() / "Veskaroth/emberlith.txt"), "1.5.0");
    // The installed and the held version are now the same, the case in which repair does nothing.
    EXPECT_EQ(read_file(game() / "Veskaroth/hold.txt"), "1.5.0");
    // A used backup is removed, so the next rollback goes one step further back instead of
    // restoring 1.5 again.
    EXPECT_FALSE(fs::exists(game() / "Veskaroth/backup/Emberlith-Emberlith-1.5"));
    EXPECT_TRUE(fs::exists(game() / "Veskaroth/backup/Emberlith-1.0.0/Quennmist.dll"));
    EXPECT_NE(log_text().find(" rolled back to 1.5.0\n"), std::string::npos);

    // The older backup serves the next rollback. The markers are replaced by a rename (a kill
    // mid-write leaves the old text or the new, never an empty file): hard links keep the old text.
    fs::create_hard_link(game() / "Veskaroth/emberlith.txt", tmp / "old-installed");
    fs::create_hard_link(game() / "Veskaroth/hold.txt", tmp / "old-held");
    EXPECT_EQ(call("rollback_emberlith", json::object()).text, "\"1.0.0\"");
    EXPECT_EQ(read_file(game() / "Veskaroth/hold.txt"), "1.0.0");
    // A hard link shares the content of the file it was made from. Writing in place would change
    // this text to 1.0.0 as well; a rename puts a new file under the marker's name and leaves this
    // one at 1.5.0.
    EXPECT_EQ(read_file(tmp / "old-installed"), "1.5.0");
    EXPECT_EQ(read_file(tmp / "old-held"), "1.5.0");
    EXPECT_EQ(read_file(game() / "Quennmist.dll"), "renderer 1.0");
    EXPECT_EQ(call("rollback_emberlith", json::object()).text, "noBackup|");
}

TEST_F(EmberlithCommands, RollbackNeverRemovesOutsideTheGameFolder) {
    install_package();
    write_file(tmp / "outside/secret.txt", "keep");
    write_file(tmp / "outside/x", "keep");
    // A link inside the game folder that points out of it. The path linked/secret.txt has no ".."
    // in it, so its text alone does not show where it leads.
    fs::create_directory_symlink(tmp / "outside", game() / "linked");
    // These lines reach outside in different ways: a parent step, an absolute path, the link,
    // parent steps behind an inner folder, the link behind "./", and the link with parent steps in
    // backslashes. In Data/../../outside/x the first ".." cancels Data and the second leaves the
    // game folder.
    const std::string lines[] = {"../outside/secret.txt",
                                 (tmp / "outside/secret.txt").string(),
                                 "linked/secret.txt",
                                 "Data/../../outside/x",
                                 "./linked/x",
                                 "\\\\linked\\..\\..\\outside\\x"};
    std::string added;
    for (const auto& l : lines) added += l + "\r\n";
    make_backup("Emberlith-old", {{"added.txt", added}}, 1000);

    // Lines that lead outside are passed over and the rollback still succeeds. The backup's name
    // holds no version number, which gives 0.0.0.
    EXPECT_EQ(call("rollback_emberlith", json::object()).text, "\"0.0.0\"");
    EXPECT_EQ(read_file(tmp / "outside/secret.txt"), "keep");
    EXPECT_EQ(read_file(tmp / "outside/x"), "keep");
    EXPECT_TRUE(fs::is_symlink(game() / "linked"));
}

TEST_F(EmberlithCommands, RollbackWithoutAnInstalledPackageOrABackup) {
    set_prefs_directly([&](Prefs& p) { p.gameDir = game().string(); });
    fs::create_directories(game());
    // There is no backup here either, so this answer shows that the missing package is reported
    // ahead of the missing backup.
    EXPECT_EQ(call("rollback_emberlith", json::object()).text, "notInstalled|");
    install_package();
    EXPECT_EQ(call("rollback_emberlith", json::object()).text, "noBackup|");
}

TEST_F(EmberlithCommands, RollbackFileFailuresUseTheErrorText) {
    install_package();
    make_backup("Emberlith-1.0", {{"Quennmist.dll", "renderer 1.0"}}, 1000);
    // A folder where the version marker belongs.
    fs::remove(game() / "Veskaroth/hold.txt");
    // A folder with something in it cannot be replaced by a file, so the package's files are
    // restored and then the hold marker fails.
    fs::create_directories(game() / "Veskaroth/hold.txt/x");
    const auto answer = call("rollback_emberlith", json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with("other|")) << answer.text;
    // What was done before the failure stays done.
    EXPECT_EQ(read_file(game() / "Quennmist.dll"), "renderer 1.0");
}

// Neither command needs a game folder, and pause accepts arguments that are not an object. They
// leave a flag in the state and answer null.
TEST_F(EmberlithCommands, RepairAndPauseOnlySetTheirFlags) {
    EXPECT_EQ(call("repair", json::object()).text, "null");
    EXPECT_TRUE(state->repair_requested.load());
    EXPECT_EQ(call("pause", "not an object").text, "null");
    EXPECT_TRUE(state->pause_requested.load());
}

// A held version is never reinstalled: the repair says why nothing happens instead of waiting.
TEST_F(EmberlithCommands, RepairOfAHeldVersionLogsWhyNothingHappens) {
    install_package("1.5");
    write_file(game() / "Veskaroth/hold.txt", "1.5");
    EXPECT_EQ(call("repair", json::object()).text, "null");
    // The installed and the held version are equal, so the flag stays off, although the answer is
    // a success. The log is the one place that tells, with the marker's 1.5 written in full as
    // 1.5.0.
    EXPECT_FALSE(state->repair_requested.load());
    EXPECT_NE(log_text().find(" repair skipped: Emberlith 1.5.0 is held\n"), std::string::npos) << log_text();

    // Another version held is no hold of this one: repaired.
    write_file(game() / "Veskaroth/hold.txt", "1.4");
    EXPECT_EQ(call("repair", json::object()).text, "null");
    EXPECT_TRUE(state->repair_requested.load());
}

} // namespace
} // namespace vl
