// The launcher as a player gets it: installed with `cmake --install` into a prefix of their own, and
// from the Debian package (built by CPack, unpacked with dpkg-deb). Both are made once, in
// throw-away folders, for every test below.

#include "tests/install/window_class.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/driver_process.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/minisign_keys.hpp"
#include "tests/support/published_update.hpp"
#include "tests/support/temp_dir.hpp"

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;
using nlohmann::json;

const std::string kId = VL_APPLICATION_ID;
const std::string kProgram = "veskaroth-launcher";

// A program of the system, found on PATH.
std::string system_program(const std::string& name) {
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin");
    for (std::string folder; std::getline(path, folder, ':');) {
        if (::access((fs::path(folder) / name).c_str(), X_OK) == 0) return (fs::path(folder) / name).string();
    }
    ADD_FAILURE() << name << " is not on PATH";
    return name;
}

// Runs a program to its end; its standard output and error, or a failed test.
std::string run(const std::vector<std::string>& argv, std::chrono::seconds timeout = 300s) {
    ChildProcess child(argv, {});
    const auto status = child.wait(timeout);
    EXPECT_EQ(status, 0) << argv[0] << " " << argv[1] << ":\n" << child.output() << child.error_output();
    return child.output() + child.error_output();
}

// Every file under `root`, relative to it.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
    }
    return files;
}

// The keys of a desktop entry's one group.
std::map<std::string, std::string> entry_keys(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::istringstream in(read_file(file));
    for (std::string line; std::getline(in, line);) {
        if (const auto eq = line.find('='); eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// The program an entry's Exec key names: one argument, quoted or not (the desktop entry's rules:
// string escapes first, then inside the quotes a backslash keeps the next character; "%%" is "%").
std::string exec_program(const std::string& exec) {
    std::string value;
    for (std::size_t i = 0; i < exec.size(); ++i)
        value += exec[i] == '\\' && i + 1 < exec.size() ? exec[++i] : exec[i];
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string unquoted;
        for (std::size_t i = 1; i + 1 < value.size(); ++i)
            unquoted += value[i] == '\\' ? value[++i] : value[i];
        value = unquoted;
    }
    std::string program;
    for (std::size_t i = 0; i < value.size(); ++i)
        program += value[i] == '%' && i + 1 < value.size() ? value[++i] : value[i];
    return program;
}

// A PNG file's width and height.
std::pair<int, int> png_size(const fs::path& file) {
    const std::string bytes = read_file(file);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    return {be32(16), be32(20)};
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        run({VL_CMAKE, "--install", VL_BINARY_DIR, "--prefix", (*dir / "prefix").string()});
        run({VL_CMAKE, "--install", VL_BINARY_DIR, "--prefix", odd_prefix().string()});
        run({VL_CPACK, "--config", std::string(VL_BINARY_DIR) + "/CPackConfig.cmake", "-B",
             (*dir / "deb").string()});
        for (const auto& e : fs::directory_iterator(*dir / "deb")) {
            if (e.path().extension() == ".deb") deb = new fs::path(e.path());
        }
        ASSERT_NE(deb, nullptr) << "cpack made no package";
        run({system_program("dpkg-deb"), "-x", deb->string(), (*dir / "root").string()});
    }
    static void TearDownTestSuite() {
        delete deb;
        delete dir;
    }

    // The user's prefix and the package's, unpacked.
    static fs::path prefix() { return *dir / "prefix"; }
    static fs::path package_root() { return *dir / "root"; }
    static fs::path package_prefix() { return package_root() / "usr"; }
    // A prefix with characters that the entry's Exec key must quote or escape.
    static fs::path odd_prefix() { return *dir / "a player's \"games\" $HOME 100%"; }

    static inline TempDir* dir = nullptr;
    static inline fs::path* deb = nullptr;
};

TEST_F(Installed, TheProgramItsEntryAndItsIconsAreAllThatIsInstalled) {
    const std::set<std::string> launcher = {"bin/" + kProgram, "share/applications/" + kId + ".desktop",
                                            "share/icons/hicolor/32x32/apps/" + kId + ".png",
                                            "share/icons/hicolor/128x128/apps/" + kId + ".png",
                                            "share/icons/hicolor/256x256/apps/" + kId + ".png"};
    EXPECT_EQ(files_under(prefix()), launcher);
    std::set<std::string> packaged = launcher;
    packaged.insert({"share/veskaroth-launcher/packaged", "share/doc/veskaroth-launcher/copyright",
                     "share/doc/veskaroth-launcher/changelog.gz"});
    EXPECT_EQ(files_under(package_prefix()), packaged);

    for (const fs::path& root : {prefix(), package_prefix()}) {
        EXPECT_TRUE((fs::status(root / "bin" / kProgram).permissions() & fs::perms::others_exec) !=
                    fs::perms::none);
        for (const int size : {32, 128, 256}) {
            const std::string folder = std::to_string(size) + "x" + std::to_string(size);
            EXPECT_EQ(png_size(root / "share/icons/hicolor" / folder / "apps" / (kId + ".png")),
                      std::make_pair(size, size))
                << root << " " << folder;
        }
    }
}

TEST_F(Installed, ThePackageNamesItselfItsVersionMaintainerAndLibraries) {
    const auto field = [](const std::string& name) {
        std::string value = run({system_program("dpkg-deb"), "-f", deb->string(), name});
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    };
    EXPECT_EQ(deb->filename().string(), kProgram + "_" VL_LAUNCHER_VERSION "_amd64.deb");
    EXPECT_EQ(field("Package"), kProgram);
    EXPECT_EQ(field("Version"), VL_LAUNCHER_VERSION);
    EXPECT_TRUE(field("Maintainer").ends_with("@veskaroth.example>")) << field("Maintainer");
    EXPECT_TRUE(field("Description").starts_with(VL_LAUNCHER_DESCRIPTION "\n ")) << field("Description");
    // Computed from the program's libraries.
    for (const char* library : {"libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "libsecret-1-0", "libc6"}) {
        EXPECT_NE(field("Depends").find(library), std::string::npos) << library << " in " << field("Depends");
    }
}

// The copyright file covers the project's files (no licence chosen), the heading font and every
// npm package the page bundles, each licence with its text.
TEST_F(Installed, TheCopyrightFileListsEveryBundledPackageWithItsLicence) {
    const std::string text = read_file(package_prefix() / "share/doc/veskaroth-launcher/copyright");
    EXPECT_TRUE(
        text.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_NE(
        text.find("Files: *\nCopyright: The Veskaroth launcher developers\nLicense: none\n No licence has "
                  "been chosen"),
        std::string::npos);
    EXPECT_NE(text.find("Files: ui/public/friz-quadrata.ttf"), std::string::npos);
    std::set<std::string> licences;
    const json lock = json::parse(read_file(fs::path(VL_SOURCE_DIR) / "ui/package-lock.json"));
    std::size_t bundled = 0;
    for (const auto& [path, entry] : lock["packages"].items()) {
        if (path.empty() || entry.value("dev", false) || entry.value("devOptional", false) ||
            path.find("node_modules/@types/") != std::string::npos)
            continue;
        ++bundled;
        const std::string paragraph = "\nFiles: ui/" + path + "/*\nCopyright: ";
        const auto at = text.find(paragraph);
        ASSERT_NE(at, std::string::npos) << path;
        const auto licence = text.find("\nLicense: ", at + 1);
        licences.insert(text.substr(licence + 10, text.find('\n', licence + 1) - licence - 10));
    }
    EXPECT_GT(bundled, 100u);
    EXPECT_EQ(licences, (std::set<std::string>{"0BSD", "Expat", "ISC", "OFL-1.1"}));
    for (const auto& licence : licences) {
        EXPECT_NE(text.find("\n\nLicense: " + licence + "\n "), std::string::npos)
            << licence << " has no text";
    }
}

// desktop-file-validate accepts every entry; each names the program and the icons installed
// beside it, and the window's class.
TEST_F(Installed, TheEntryIsValidAndNamesWhatWasInstalled) {
    const struct {
        fs::path files;        // where the files are now
        std::string installed; // the prefix the entry was made for
    } table[] = {
        {prefix(), prefix().string()}, {odd_prefix(), odd_prefix().string()}, {package_prefix(), "/usr"}};
    for (const auto& row : table) {
        const fs::path entry = row.files / "share/applications" / (kId + ".desktop");
        EXPECT_EQ(run({system_program("desktop-file-validate"), entry.string()}), "") << entry;
        const auto keys = entry_keys(entry);
        EXPECT_EQ(keys.at("Type"), "Application");
        EXPECT_EQ(keys.at("Name"), "Veskaroth");
        EXPECT_EQ(keys.at("Comment"), VL_LAUNCHER_DESCRIPTION);
        EXPECT_EQ(keys.at("Categories"), "Game;");
        EXPECT_EQ(keys.at("StartupWMClass"), kId);
        const std::string program = exec_program(keys.at("Exec"));
        EXPECT_EQ(program, row.installed + "/bin/" + kProgram) << keys.at("Exec");
        EXPECT_TRUE(fs::is_regular_file(row.files / fs::path(program).lexically_relative(row.installed)));
        for (const char* size : {"32x32", "128x128", "256x256"}) {
            EXPECT_TRUE(fs::is_regular_file(row.files / "share/icons/hicolor" / size / "apps" /
                                            (keys.at("Icon") + ".png")))
                << keys.at("Icon") << " " << size;
        }
    }
}

// Each installed program, started with XDG folders of its own, shows its stored page (whose first
// command refreshes the status from the service) in a window of the entry's class.
TEST_F(Installed, TheInstalledProgramShowsItsPageInAWindowOfTheEntrysClass) {
    for (const fs::path& root : {prefix(), package_prefix()}) {
        TempDir home;
        ShellHome shell_home(home.path());
        HttpsServer server;
        auto env = shell_home.env;
        env["HOME"] = home.path().string();
        env["VESKAROTH_ORIGIN"] = server.origin();
        env["VESKAROTH_CA_FILE"] = server.ca_file().string();
        ChildProcess launcher({(root / "bin" / kProgram).string()}, env);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (server.hits("/patches/launcher/launcher.json") == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            ASSERT_FALSE(launcher.wait(100ms)) << root << " ended:\n" << launcher.error_output();
        }
        ASSERT_GT(server.hits("/patches/launcher/launcher.json"), 0u) << root << ": the page made no request";
        // The instance part of WM_CLASS, which desktops match with StartupWMClass first; GTK
        // makes the class part the same with a capital first letter.
        const auto window_class = window_class_of(launcher.pid());
        ASSERT_TRUE(window_class) << root << ": no window";
        EXPECT_EQ(window_class->first,
                  entry_keys(root / "share/applications" / (kId + ".desktop")).at("StartupWMClass"))
            << root;
    }
}

// The packaged copy leaves its updates to the package manager before asking the service anything;
// a copy in the user's own prefix installs a signed update over itself and restarts. The command
// driver stands in for the program in each installed bin/ folder.
TEST_F(Installed, OnlyTheUsersOwnCopyUpdatesItself) {
    HttpsServer server;
    MinisignKeys keys;
    TempDir tmp;
    const std::string package = read_file(command_driver_path(VL_BINARY_DIR)) + "\nthe launcher 0.1.41\n";
    publish_update(server, keys, tmp.path(), package, "0.1.41");

    const struct {
        fs::path installed;
        bool owned;
    } table[] = {{package_prefix(), false}, {prefix(), true}};
    for (const auto& row : table) {
        const fs::path copy = tmp / (row.owned ? "owned" : "packaged");
        fs::copy(row.installed, copy, fs::copy_options::recursive);
        const fs::path exe = copy / "bin/command-driver";
        fs::copy_file(command_driver_path(VL_BINARY_DIR), exe);
        const std::string before = read_file(exe);
        const std::vector<std::string> args = {"--data",
                                               (copy / "data").string(),
                                               "--origin",
                                               server.origin(),
                                               "--ca",
                                               server.ca_file().string(),
                                               "--memory-keychain",
                                               "--instance",
                                               (copy / "si.sock").string()};
        DriverProcess driver(
            exe, args, {{"HOME", (copy / "home").string()}, {"VESKAROTH_UPDATE_KEY", keys.public_setting()}});
        ASSERT_EQ(driver.next(), json({{"instance", "primary"}}));
        const std::size_t requests = server.requests().size();
        driver.send(1, "launcher_update", {{"install", true}});
        if (!row.owned) {
            EXPECT_EQ(driver.answer(1), json({{"id", 1},
                                              {"err", "other|this launcher was installed from a package: the "
                                                      "system's package manager updates it"}}));
            EXPECT_EQ(server.requests().size(), requests);
            EXPECT_EQ(read_file(exe), before);
        } else {
            // Restarted into the new file: progress events, then the driver claims its socket again.
            for (auto line = driver.next(); line != json({{"instance", "primary"}}); line = driver.next()) {
                ASSERT_TRUE(line && !line->contains("id")) << (line ? line->dump() : "the driver ended");
            }
            EXPECT_EQ(read_file(exe), package);
        }
        EXPECT_EQ(driver.finish(), 0);
    }
}

} // namespace
} // namespace vl::test
