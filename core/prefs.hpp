#pragma once
// The player's preferences and their file, prefs.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json_read.hpp"

namespace vl {

// Field order is the order of prefs.json and of the status record; `Prefs{}` is the defaults.
struct Prefs {
    std::optional<std::string> gameDir;         // path of the game folder
    std::string realm = "veskaroth";            // id of the chosen realm
    std::string channel = "stable";             // graphics package feed channel
    std::optional<std::string> language;        // interface language the player chose
    std::string afterPlay = "minimize";         // what the window does once the game started
    bool emberlith = true;                      // the graphics package is switched on
    std::optional<std::string> pendingPreset;   // preset applied at the next package update
    std::uint64_t downloadLimit = 0;            // bytes per second; 0 = no limit
    bool autoUpdate = true;                     // run pending work when the launcher opens
    std::optional<std::string> accountName;     // written into Config.wtf
    std::string installId;                      // identifier of this installation
    std::optional<std::string> signedInAs;      // name of the signed-in service account
    bool autoLogin = true;                      // the launcher does the game's login
    std::optional<std::uint8_t> security;       // the signed-in account's security level
    std::optional<std::string> startWith;       // application chosen to start the game
    bool sendCrashes = true;                    // crash reports are sent
    std::optional<std::string> cacheClearedFor; // cache key the cache was last removed for

    bool operator==(const Prefs&) const = default;
};

// Strict reader (see core/json_read.hpp); every key has a default, so "{}" gives Prefs{}.
Result<void> read_json(const JsonIn& in, Prefs& out);
// Preferences from the text of prefs.json; the error names the refused, repeated or missing field.
Result<Prefs> read_prefs(std::string_view text);
// Preferences from a JSON value, e.g. prefs_to_json with the page's changes merged over it.
Result<Prefs> prefs_from_json(const ojson& value);

// The 17 keys in field order, none as null: the value written to prefs.json and to the page.
ojson prefs_to_json(const Prefs& prefs);
// The exact text of prefs.json: two-space indent, no line end after the closing brace.
std::string prefs_text(const Prefs& prefs);
// Writes prefs.json, creating its folder; replaces the file atomically so a crash never leaves
// half of it. The error is the operating system's, unchanged.
Result<void> write_prefs(const Prefs& prefs, const std::filesystem::path& path);

} // namespace vl
