/*
 * Tests the way from a game folder to a running game in its three stages. detect_game_host judges
 * by the path and the player's chosen application what kind of place the game lies in; find_runner
 * turns that host into a program, its arguments and extra environment, using the candidates in a
 * RunnerTable; spawn_game starts the result in the game folder. The first stage works here on
 * made-up paths, the second on files in a temporary folder, and the third starts real child
 * processes, which a test or the waiter must then reap.
 */
#include "app/commands/runner.hpp"

#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace vl {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Flattens a host into one line, so that the table below can state kind and fields together and a
// mismatch can be read at once. A missing prefix adds nothing, while a present one shows as " in "
// and its path.
std::string describe(const std::optional<GameHost>& host) {
    if (!host) return "none";
    return std::visit(
        [](const auto& h) -> std::string {
            using T = std::decay_t<decltype(h)>;
            // Each host type returns from its own branch. A type added to the variant needs a
            // branch here too.
            if constexpr (std::is_same_v<T, AppBundleHost>) return "bundle " + h.bundle.string();
            if constexpr (std::is_same_v<T, StartWithAppHost>) {
                return "app " + h.app.string() + (h.prefix ? " in " + h.prefix->string() : "");
            }
            if constexpr (std::is_same_v<T, CrossOverBottleHost>) return "bottle " + h.bottle;
            if constexpr (std::is_same_v<T, ContainerWrapperHost>) {
                return "wrapper " + h.bundle_id + " " + h.prefix.string();
            }
            if constexpr (std::is_same_v<T, WinePrefixHost>) return "prefix " + h.prefix.string();
        },
        *host);
}

TEST(DetectGameHost, Table) {
    // Without a choice, a component ending in .app wins, in upper or lower case. Otherwise drive_c
    // decides: what lies before it is the prefix, so /home/p/.wine/drive_c/Game gives
    // /home/p/.wine, and the names further up tell whether that prefix is a bottle or a wrapper's.
    // A drive_c with nothing before it gives none. A chosen application replaces the host but
    // keeps the prefix found, unless it is the bundle the game lies in or the runner that host
    // uses anyway.
    const struct {
        const char* game;
        std::optional<std::string> start_with;
        const char* expected;
    } cases[] = {
        {"/Users/name/Games/WoW", std::nullopt, "none"},
        // The bundle test comes before the drive_c test.
        {"/Applications/WoW.app/Contents/Resources/drive_c/Game", std::nullopt,
         "bundle /Applications/WoW.app"},
        {"/Applications/Wo W.APP/Game", std::nullopt, "bundle /Applications/Wo W.APP"},
        {"/Users/n/Library/Application Support/CrossOver/Bottles/Warcraft/drive_c/Game", std::nullopt,
         "bottle Warcraft"},
        // CrossOver and Bottles are exact; drive_c is not.
        {"/Users/n/crossover/Bottles/B/drive_c/Game", std::nullopt, "prefix /Users/n/crossover/Bottles/B"},
        {"/Users/n/CrossOver/bottles/B/drive_c/Game", std::nullopt, "prefix /Users/n/CrossOver/bottles/B"},
        {"/Users/n/CrossOver/Bottles/B/DRIVE_C/Game", std::nullopt, "bottle B"},
        {"/Users/n/Library/Containers/com.isaacmarovitz.Whisky/Bottles/B/drive_c/Game", std::nullopt,
         "wrapper com.isaacmarovitz.Whisky /Users/n/Library/Containers/com.isaacmarovitz.Whisky/Bottles/B"},
        {"/home/p/.wine/drive_c/Game", std::nullopt, "prefix /home/p/.wine"},
        {"/home/p/.cxoffice/Warcraft/drive_c/Game", std::nullopt, "bottle Warcraft"},
        // Positions count named components only: "." and ".." do not shift them.
        {"/home/p/./CrossOver/Bottles/./B/drive_c/Game", std::nullopt, "bottle B"},
        {"/home/p/../q/.wine/drive_c/G", std::nullopt, "prefix /home/p/../q/.wine"},
        {"/drive_c/Game", std::nullopt, "none"},
        {"drive_c", std::nullopt, "none"},
        // The player's choice overrides, except where the host's own runner was chosen.
        {"/Users/n/Games/WoW", "/Applications/Whatever.app", "app /Applications/Whatever.app"},
        {"/Users/n/CrossOver/Bottles/B/drive_c/G", "/Applications/CrossOver.app", "bottle B"},
        {"/Users/n/CrossOver/Bottles/B/drive_c/G", "/Applications/CROSSOVER.APP/", "bottle B"},
        {"/Users/n/CrossOver/Bottles/B/drive_c/G", "/Applications/Whisky.app",
         "app /Applications/Whisky.app in /Users/n/CrossOver/Bottles/B"},
        {"/U/Containers/id/Bottles/B/drive_c/G", "/Applications/Whisky.app",
         "wrapper id /U/Containers/id/Bottles/B"},
        {"/U/Containers/id/Bottles/B/drive_c/G", "/Applications/CrossOver.app",
         "app /Applications/CrossOver.app in /U/Containers/id/Bottles/B"},
        // Unicode lower case: the Kelvin sign folds to "k".
        {"/U/Containers/id/Bottles/B/drive_c/G", "/A/WHIS\xE2\x84\xAAY.APP",
         "wrapper id /U/Containers/id/Bottles/B"},
        {"/Applications/WoW.app/Game", "/Applications/WoW.app", "bundle /Applications/WoW.app"},
        {"/Applications/WoW.app/Game", "/Applications//WoW.app/", "bundle /Applications/WoW.app"},
        {"/Applications/WoW.app/Game", "/Applications/Other.app", "app /Applications/Other.app"},
        // A chosen application keeps the prefix the game lies in.
        {"/Users/n/.wine/drive_c/Game", "/Applications/CrossOver.app",
         "app /Applications/CrossOver.app in /Users/n/.wine"},
        {"/home/p/.cxoffice/B/drive_c/G", "/opt/my/wine", "app /opt/my/wine in /home/p/.cxoffice/B"},
        {"/home/p/Games/WoW", "/opt/my/wine", "app /opt/my/wine"},
        // An empty choice counts as none.
        {"/Users/n/.wine/drive_c/Game", "", "prefix /Users/n/.wine"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(detect_game_host(c.game, c.start_with)), c.expected)
            << c.game << " / " << c.start_with.value_or("(none)");
    }
}

TEST(DetectGameHost, KeepsRawBytesOfNames) {
    // The byte 0xff cannot occur in UTF-8. Decoding the name and replacing the bad byte would ask
    // for a bottle that does not exist.
    const std::string odd = "b\xff";
    const auto host = detect_game_host("/h/CrossOver/Bottles/" + odd + "/drive_c/G", std::nullopt);
    ASSERT_TRUE(host && std::holds_alternative<CrossOverBottleHost>(*host));
    EXPECT_EQ(std::get<CrossOverBottleHost>(*host).bottle, odd);
}

// A table whose every candidate lies in a temporary folder.
struct FakeTable {
    TempDir dir;
    RunnerTable table;
    FakeTable() {
        // The one path outside the temporary folder. The tests only compare it and do not start
        // it.
        table.open_program = "/usr/bin/open";
        // The order is the preference: the first candidate that can run is taken.
        table.crossover_wines = {dir / "sys/cx/wine", dir / "home/cx/wine"};
        table.wrapper_support = dir / "home/Support";
        table.plain_wines = {dir / "brew/wine", dir / "usr/wine"};
    }
    // Only the kind of file and its execute permission matter to the search, so a bare script line
    // is content enough.
    void make(const fs::path& p) const {
        write_file(p, "#!/bin/sh\n");
        fs::permissions(p, fs::perms::owner_all);
    }
};

TEST(FindRunner, ChoosesTheHostsProgram) {
    FakeTable f;
    const fs::path game = "/g/Game";
    const std::string wow = "/g/Game/Wow.exe";

    // A bundle starts by itself and gets no Wow.exe, whereas a chosen application, next, must be
    // told which program to run.
    EXPECT_EQ(find_runner(AppBundleHost{"/A/WoW.app"}, game, f.table),
              (Runner{"/usr/bin/open", {"-a", "/A/WoW.app"}, {}}));
    EXPECT_EQ(find_runner(StartWithAppHost{"/A/X.app", std::nullopt}, game, f.table),
              (Runner{"/usr/bin/open", {"-a", "/A/X.app", wow}, {}}));

    EXPECT_EQ(find_runner(CrossOverBottleHost{"W"}, game, f.table), std::nullopt);
    // The second candidate comes first, so it is found alone. Once the first exists too, it takes
    // over, which shows the order.
    f.make(f.dir / "home/cx/wine");
    EXPECT_EQ(find_runner(CrossOverBottleHost{"W"}, game, f.table)->program,
              (f.dir / "home/cx/wine").native());
    f.make(f.dir / "sys/cx/wine");
    EXPECT_EQ(find_runner(CrossOverBottleHost{"W"}, game, f.table),
              (Runner{(f.dir / "sys/cx/wine").native(), {"--bottle", "W", wow}, {}}));

    // A missing wrapper wine gives nothing, with no fall-back to plain Wine.
    f.make(f.dir / "usr/wine");
    const ContainerWrapperHost wrapper{"com.x", "/p/B"};
    EXPECT_EQ(find_runner(wrapper, game, f.table), std::nullopt);
    // The wrapper's Wine lies under the support folder in a folder named after its bundle id, here
    // com.x.
    f.make(f.dir / "home/Support/com.x/Libraries/Wine/bin/wine64");
    EXPECT_EQ(find_runner(wrapper, game, f.table),
              (Runner{(f.dir / "home/Support/com.x/Libraries/Wine/bin/wine64").native(),
                      {wow},
                      {{"WINEPREFIX", "/p/B"}}}));

    // Only usr/wine was made, so the search passes the missing brew/wine. The prefix goes to Wine
    // through WINEPREFIX and not as an argument.
    EXPECT_EQ(find_runner(WinePrefixHost{"/p/.wine"}, game, f.table),
              (Runner{(f.dir / "usr/wine").native(), {wow}, {{"WINEPREFIX", "/p/.wine"}}}));
    // No host finds nothing where plain folders have no default prefix.
    EXPECT_EQ(find_runner(std::nullopt, game, f.table), std::nullopt);
}

// Only a regular, executable file runs: a folder or a plain file of the name is passed over, on
// PATH as among the fixed candidates.
TEST(FindRunner, PassesOverWhatCannotRun) {
    FakeTable f;
    const fs::path game = "/g/Game";
    // In both lists the preferred candidate is the one that cannot run: here a folder, next a file
    // without execute permission. Testing for mere existence would choose both.
    fs::create_directories(f.dir / "brew/wine");
    write_file(f.dir / "sys/cx/wine", "not executable");
    f.make(f.dir / "usr/wine");
    f.make(f.dir / "home/cx/wine");
    EXPECT_EQ(find_runner(WinePrefixHost{"/p"}, game, f.table)->program, (f.dir / "usr/wine").native());
    EXPECT_EQ(find_runner(CrossOverBottleHost{"B"}, game, f.table)->program,
              (f.dir / "home/cx/wine").native());
    // A link to a runnable file counts; a link to a folder does not.
    fs::remove_all(f.dir / "brew");
    fs::create_directories(f.dir / "brew");
    // The link named wine leads to the folder usr, so following it still does not end at a file.
    fs::create_symlink(f.dir / "usr", f.dir / "brew/wine");
    EXPECT_EQ(find_runner(WinePrefixHost{"/p"}, game, f.table)->program, (f.dir / "usr/wine").native());
    fs::remove(f.dir / "brew/wine");
    fs::create_symlink(f.dir / "usr/wine", f.dir / "brew/wine");
    // The preferred place can run again. The runner names the link's own path and not its target.
    EXPECT_EQ(find_runner(WinePrefixHost{"/p"}, game, f.table)->program, (f.dir / "brew/wine").native());
}

// The Linux rules: a plain folder runs with plain Wine and no prefix of the launcher's making; a
// chosen application runs directly, with the prefix the game lies in; a missing one finds nothing.
TEST(FindRunner, LinuxRules) {
    TempDir dir;
    const fs::path wine = dir / "bin/wine";
    const fs::path app = dir / "my/runner";
    // The second argument stands for PATH, so the search finds bin/wine below the test's own
    // folder.
    RunnerTable t = linux_runner_table(dir.path(), (dir / "bin").native());
    t.plain_wines.resize(1); // only the PATH entry: a Wine installed on this machine must not count
    const fs::path game = "/g/Game";
    const std::string wow = "/g/Game/Wow.exe";
    EXPECT_EQ(find_runner(std::nullopt, game, t), std::nullopt) << "no Wine at all";
    EXPECT_EQ(find_runner(StartWithAppHost{app, std::nullopt}, game, t), std::nullopt) << "app missing";
    for (const auto& p : {wine, app}) {
        write_file(p, "#!/bin/sh\n");
        fs::permissions(p, fs::perms::owner_all);
    }
    // No WINEPREFIX is set, which leaves the choice of prefix to Wine. Setting one here would move
    // a player away from the prefix Wine uses by default.
    EXPECT_EQ(find_runner(std::nullopt, game, t), (Runner{wine.native(), {wow}, {}}));
    EXPECT_EQ(find_runner(StartWithAppHost{app, std::nullopt}, game, t), (Runner{app.native(), {wow}, {}}));
    EXPECT_EQ(find_runner(StartWithAppHost{app, fs::path("/p/.wine")}, game, t),
              (Runner{app.native(), {wow}, {{"WINEPREFIX", "/p/.wine"}}}));
    // On macOS a bundle is handed to the open program; these rules have no such step, so the
    // bundle host finds nothing.
    EXPECT_EQ(find_runner(AppBundleHost{"/A/WoW.app"}, game, t), std::nullopt);
    write_file(dir / "Library/Application Support/com.x/Libraries/Wine/bin/wine64", "");
    EXPECT_EQ(find_runner(ContainerWrapperHost{"com.x", "/p"}, game, t), std::nullopt);
}

TEST(FindRunner, PathsGoAsRawBytes) {
    FakeTable f;
    f.make(f.dir / "usr/wine");
    // Neither byte can occur in UTF-8. They must arrive unchanged in both the argument and the
    // environment, or Wine would look for another folder.
    const std::string odd = "/g/\xff\xfe";
    const auto r = find_runner(WinePrefixHost{odd}, odd + "/Game", f.table);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->args, std::vector<std::string>{odd + "/Game/Wow.exe"});
    EXPECT_EQ(r->env.at(0).second, odd);
}

// Waits for a child this test started itself.
int wait_child(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

TEST(SpawnGame, RunsTheArgumentVectorInTheGameFolderWithItsEnvironment) {
    TempDir dir;
    // The blank in the folder name, like the blanks and shell signs in the argument below, would
    // be split or expanded if a shell stood in between.
    const fs::path game = dir / "prefix/drive_c/Ga me";
    fs::create_directories(game);
    const fs::path wine = dir / "bin/wine";
    const fs::path out = dir / "out.txt";
    // A script stands in for Wine and reports what it was given: each argument on its own line,
    // then prefix, working folder, PATH and whether descriptor 77 is open.
    write_file(wine, "#!/bin/sh\n"
                     "{ printf '%s\\n' \"$@\"; echo \"prefix=$WINEPREFIX\"; echo \"cwd=$(pwd)\";\n"
                     "  echo \"path=$PATH\"; if [ -e /proc/self/fd/77 ]; then echo fd77=open; "
                     "else echo fd77=closed; fi; } > '" +
                         out.string() + "'\n");
    fs::permissions(wine, fs::perms::owner_all);

    // A descriptor the launcher leaves open without close-on-exec must not reach the game.
    const int fd = open("/dev/null", O_RDONLY);
    // dup2 leaves close-on-exec off on the copy, so only spawn_game itself can keep 77 from the
    // child. It has to stay open here until the spawn is done.
    ASSERT_GE(dup2(fd, 77), 0);
    close(fd);

    GameProcess p{{wine.native(), {(game / "Wow.exe").native(), "a;b $(x)"}, {{"WINEPREFIX", "/p re"}}},
                  game};
    const auto pid = spawn_game(p);
    close(77);
    ASSERT_TRUE(pid.has_value());
    // Waiting first makes sure the script has finished writing before its output is read.
    EXPECT_EQ(wait_child(*pid), 0);

    // PATH was not among the given variables, so it must come from the launcher: the extra
    // variables are added to its environment and do not replace it.
    const char* path = std::getenv("PATH");
    EXPECT_EQ(read_file(out), (game / "Wow.exe").string() + "\n" + "a;b $(x)\n" + "prefix=/p re\n" +
                                  "cwd=" + game.string() + "\n" + "path=" + (path ? path : "") + "\n" +
                                  "fd77=closed\n");
}

TEST(SpawnGame, TheGameStartsWithNoBlockedOrIgnoredSignal) {
    TempDir dir;
    const fs::path out = dir / "signals.txt";
    // The caller blocks one signal and ignores another, as a launcher thread may.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    struct sigaction ignore {}, old_usr2 {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, &old_usr2), 0);
    // exec lets grep take the shell's place in the same process, so /proc/self/status shows the
    // masks the started program received.
    const auto pid = spawn_game(GameProcess{
        {"/bin/sh", {"-c", "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > '" + out.string() + "'"}, {}},
        dir.path()});
    // Both settings are put back before the first check that can leave the test, so that a failed
    // spawn does not affect later tests.
    sigaction(SIGUSR2, &old_usr2, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(wait_child(*pid), 0);
    std::istringstream lines(read_file(out));
    std::string blk, ign, blk_mask, ign_mask;
    // The status file lists the blocked mask before the ignored one, and each line splits at white
    // space into a name and a hexadecimal mask.
    lines >> blk >> blk_mask >> ign >> ign_mask;
    ASSERT_EQ(blk + ign, "SigBlk:SigIgn:");
    EXPECT_EQ(blk_mask, "0000000000000000");
    // Only the C library's own signals may stay ignored; SIGUSR2 is back to its default.
    EXPECT_EQ(std::stoull(ign_mask, nullptr, 16) & (1ull << (SIGUSR2 - 1)), 0u) << ign_mask;
}

TEST(SpawnGame, FailuresAreCannotStart) {
    TempDir dir;
    write_file(dir / "plain.txt", "not a program");
    // In the last case the program is good and only the folder is missing. That too must come back
    // as an error, and not as the process id of a child that ends at once.
    const struct {
        fs::path program;
        fs::path cwd;
    } cases[] = {
        {dir / "missing", dir.path()},
        {dir / "plain.txt", dir.path()},  // not executable
        {"/bin/true", dir / "no/folder"}, // bad working folder
    };
    for (const auto& c : cases) {
        const auto r = spawn_game(GameProcess{{c.program.native(), {}, {}}, c.cwd});
        ASSERT_FALSE(r.has_value()) << c.program;
        EXPECT_EQ(error_text_for_ui(r.error()), "cannotStart|");
    }
}

TEST(SpawnGame, WaiterReapsItsChild) {
    TempDir dir;
    const auto pid = spawn_game(GameProcess{{"/bin/true", {}, {}}, dir.path()});
    ASSERT_TRUE(pid.has_value());
    // From here on the waiter owns the child. Waiting for it in the test as well would compete for
    // its exit status.
    spawn_game_waiter(*pid);
    // A reaped child disappears from the process table; a zombie would stay.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Signal 0 sends nothing and only asks whether the process exists. The loop ends as soon as
    // the child is gone, so the 20 seconds are used up only when the test is about to fail.
    while (kill(*pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(kill(*pid, 0), 0);
}

} // namespace
} // namespace vl
