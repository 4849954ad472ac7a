/*
 * Checks how settings are built from defaults, an optional JSON file named by a variable, and
 * single variables that win over the file. Variables are read through a lookup function, so most
 * cases use a small map and leave the process environment alone. Bad values make loading fail as a
 * whole instead of falling back to a default. The folder tests use the same lookup to check where
 * data and logs go.
 */
#include "app/platform/folders.hpp"
#include "app/platform/settings.hpp"
#include "app/update/minisign.hpp"
#include "tests/support/minisign_keys.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vl {
namespace {

// The lambda owns the map, so the lookup stays valid after the caller's temporary is gone. A
// variable set to an empty string is returned as such, not as missing, which the empty
// XDG_DATA_HOME case below depends on.
EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(Settings, DefaultsWithoutOverrides) {
    auto s = load_settings(env_of({}));
    ASSERT_TRUE(s) << s.error().full_text();
    EXPECT_EQ(s->service_origin, "https://veskaroth.example");
    EXPECT_EQ(s->identifier, "example.veskaroth.launcher");
    EXPECT_TRUE(s->extra_ca_file.empty());
}

TEST(Settings, FileThenVariables) {
    test::TempDir dir;
    // The number under "unknown" shows that keys the reader does not know are passed over, while a
    // known key of the wrong type is refused further down.
    test::write_file(dir / "s.json", R"({"serviceOrigin":"https://file.example","identifier":"a.b.file",
        "caFile":"/x/ca.pem","logonHost":"logon.file.example","unknown":1})");
    auto s = load_settings(env_of(
        {{"VESKAROTH_SETTINGS", (dir / "s.json").string()}, {"VESKAROTH_ORIGIN", "https://127.0.0.1:4443"}}));
    ASSERT_TRUE(s) << s.error().full_text();
    EXPECT_EQ(s->service_origin, "https://127.0.0.1:4443"); // the variable wins over the file
    EXPECT_EQ(s->identifier, "a.b.file");
    EXPECT_EQ(s->logon_host, "logon.file.example");
    EXPECT_EQ(s->extra_ca_file, "/x/ca.pem");

    auto v = load_settings(env_of(
        {{"VESKAROTH_IDENTIFIER", "x.y"}, {"VESKAROTH_CA_FILE", "/c.pem"}, {"VESKAROTH_LOGON_HOST", "h"}}));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->identifier, "x.y");
    EXPECT_EQ(v->extra_ca_file, "/c.pem");
    EXPECT_EQ(v->logon_host, "h");
}

TEST(Settings, RefusesBadValues) {
    test::TempDir dir;
    test::write_file(dir / "bad.json", R"({"serviceOrigin": 5})");
    // Each case sets a single variable, so a failure can print its value through begin(). The
    // origins fail for plain http, a trailing slash, a missing host and a user part; the
    // identifiers because they would step out of a folder when used as its name.
    const std::map<std::string, std::string> cases[] = {
        {{"VESKAROTH_ORIGIN", "http://veskaroth.example"}},
        {{"VESKAROTH_ORIGIN", "https://veskaroth.example/"}},
        {{"VESKAROTH_ORIGIN", "https://"}},
        {{"VESKAROTH_ORIGIN", "https://user@host"}},
        {{"VESKAROTH_IDENTIFIER", "../evil"}},
        {{"VESKAROTH_IDENTIFIER", ".."}},
        {{"VESKAROTH_SETTINGS", (dir / "missing.json").string()}},
        {{"VESKAROTH_SETTINGS", (dir / "bad.json").string()}},
    };
    for (const auto& vars : cases) {
        EXPECT_FALSE(load_settings(env_of(vars))) << vars.begin()->second;
    }
}

TEST(Settings, ImageHostsFromFileOrVariable) {
    test::TempDir dir;
    test::write_file(dir / "s.json", R"({"imageHosts":["https://a.example","https://b.example:8443"]})");
    auto f = load_settings(env_of({{"VESKAROTH_SETTINGS", (dir / "s.json").string()}}));
    ASSERT_TRUE(f) << f.error().full_text();
    EXPECT_EQ(f->image_hosts, (std::vector<std::string>{"https://a.example", "https://b.example:8443"}));
    // Blanks separate the hosts; the leading, doubled and trailing ones must not yield empty
    // entries.
    auto v = load_settings(env_of({{"VESKAROTH_IMAGE_HOSTS", " https://c.example  https://d.example "}}));
    ASSERT_TRUE(v) << v.error().full_text();
    EXPECT_EQ(v->image_hosts, (std::vector<std::string>{"https://c.example", "https://d.example"}));
    // A host that could widen the page's security policy is refused.
    EXPECT_FALSE(load_settings(env_of({{"VESKAROTH_IMAGE_HOSTS", "https://x.example;script-src"}})));
    EXPECT_FALSE(load_settings(env_of({{"VESKAROTH_IMAGE_HOSTS", "*"}})));
}

TEST(Settings, UpdateKeyFromFileOrVariable) {
    // Two different keys, so the comparison shows which source was used.
    const test::MinisignKeys file_key, variable_key;
    test::TempDir dir;
    test::write_file(dir / "s.json", R"({"updatePublicKey":")" + file_key.public_setting() + "\"}");
    auto f = load_settings(env_of({{"VESKAROTH_SETTINGS", (dir / "s.json").string()}}));
    ASSERT_TRUE(f) << f.error().full_text();
    EXPECT_EQ(f->update_public_key, file_key.public_setting());
    // The file still offers its own key here, and the variable has to win.
    auto v = load_settings(env_of({{"VESKAROTH_SETTINGS", (dir / "s.json").string()},
                                   {"VESKAROTH_UPDATE_KEY", variable_key.public_setting()}}));
    ASSERT_TRUE(v) << v.error().full_text();
    EXPECT_EQ(v->update_public_key, variable_key.public_setting());
    // The compiled-in key is a real minisign key; a key that is not one stops the start.
    EXPECT_TRUE(parse_minisign_key_setting(Settings{}.update_public_key));
    // The text form of the same key is refused, as only the form from public_setting() is
    // accepted.
    EXPECT_FALSE(load_settings(env_of({{"VESKAROTH_UPDATE_KEY", file_key.public_text()}})));
}

TEST(Settings, CurrentSettingsCanBeReplaced) {
    Settings s;
    s.service_origin = "https://other.example";
    // Nothing here puts the earlier settings back, so a test that runs later in this process must
    // not count on the defaults.
    set_current_settings(s);
    EXPECT_EQ(current_settings().service_origin, "https://other.example");
}

TEST(Folders, FollowXdgRules) {
    const std::string id = "example.veskaroth.launcher";
    EXPECT_EQ(*data_folder(id, env_of({{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/p"}})),
              "/xdg/example.veskaroth.launcher");
    // A relative or empty XDG_DATA_HOME is ignored.
    EXPECT_EQ(*data_folder(id, env_of({{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/p"}})),
              "/home/p/.local/share/example.veskaroth.launcher");
    EXPECT_EQ(*data_folder(id, env_of({{"XDG_DATA_HOME", ""}, {"HOME", "/home/p"}})),
              "/home/p/.local/share/example.veskaroth.launcher");
    // The log folder is the data folder plus "logs", so it follows the same rules and fails when
    // that one does.
    EXPECT_EQ(*log_folder(id, env_of({{"XDG_DATA_HOME", "/xdg"}})), "/xdg/example.veskaroth.launcher/logs");
    EXPECT_FALSE(data_folder(id, env_of({})));
    // A relative HOME is no better than none: the result is an error, not a path that depends on
    // the working folder.
    EXPECT_FALSE(log_folder(id, env_of({{"HOME", "relative"}})));
}

} // namespace
} // namespace vl
