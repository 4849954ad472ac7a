/*
 * Converts Prefs to and from JSON and stores them on disk. Writing is a chain: prefs_to_json
 * builds the object, prefs_text prints it and write_prefs puts that text in the file. The key
 * names are spelled out in both read_json and prefs_to_json, so a field added or renamed in one
 * has to change in the other.
 */
#include "core/prefs.hpp"

#include "core/file_io.hpp"
#include "core/paths.hpp"

namespace vl {

Result<void> read_json(const JsonIn& in, Prefs& out) {
    RecordReader r(in, "Prefs");
    r.optional("gameDir", out.gameDir)
        .optional("realm", out.realm)
        .optional("channel", out.channel)
        .optional("language", out.language)
        .optional("afterPlay", out.afterPlay)
        .optional("emberlith", out.emberlith)
        .optional("pendingPreset", out.pendingPreset)
        .optional("downloadLimit", out.downloadLimit)
        .optional("autoUpdate", out.autoUpdate)
        .optional("accountName", out.accountName)
        .optional("installId", out.installId)
        .optional("signedInAs", out.signedInAs)
        .optional("autoLogin", out.autoLogin)
        .optional("security", out.security)
        .optional("startWith", out.startWith)
        .optional("sendCrashes", out.sendCrashes)
        .optional("cacheClearedFor", out.cacheClearedFor);
    return r.finish();
}

Result<Prefs> read_prefs(std::string_view text) { return read_record_text<Prefs>(text); }

Result<Prefs> prefs_from_json(const ojson& value) { return read_record_value<Prefs>(value); }

ojson prefs_to_json(const Prefs& p) {
    // The assignments follow the member order of Prefs, and that sets the order of the keys in the
    // file; a new key belongs at its member's place.
    ojson j = ojson::object();
    j["gameDir"] = optional_json(p.gameDir);
    j["realm"] = p.realm;
    j["channel"] = p.channel;
    j["language"] = optional_json(p.language);
    j["afterPlay"] = p.afterPlay;
    j["emberlith"] = p.emberlith;
    j["pendingPreset"] = optional_json(p.pendingPreset);
    j["downloadLimit"] = p.downloadLimit;
    j["autoUpdate"] = p.autoUpdate;
    j["accountName"] = optional_json(p.accountName);
    j["installId"] = p.installId;
    j["signedInAs"] = optional_json(p.signedInAs);
    j["autoLogin"] = p.autoLogin;
    j["security"] = optional_json(p.security);
    j["startWith"] = optional_json(p.startWith);
    j["sendCrashes"] = p.sendCrashes;
    j["cacheClearedFor"] = optional_json(p.cacheClearedFor);
    return j;
}

std::string prefs_text(const Prefs& prefs) {
    // Letters outside ASCII are written as they are. A byte that is not valid UTF-8, say in a
    // folder path, becomes U+FFFD; the default handler would throw.
    return prefs_to_json(prefs).dump(2, ' ', false, ojson::error_handler_t::replace);
}

Result<void> write_prefs(const Prefs& prefs, const std::filesystem::path& path) {
    // A bare file name has no parent, so there is no folder to create.
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        // A folder that already exists sets no error, so this stops only on a real failure, before
        // the old file is touched.
        if (ec) return fail(Error::from_code(ec));
    }
    // The file is the player's alone, whatever mode an earlier version left it with.
    return replace_file(path, prefs_text(prefs), 0600);
}

} // namespace vl
