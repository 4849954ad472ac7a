/*
 * Decides line by line whether a crash report belongs to the service, masks user names in it, and
 * loads and saves the record of handled crashes. Both text passes share one line splitter, whose
 * callback returns true to stop early: the decision stops at the first match, while redaction
 * visits every line and rebuilds the text.
 */
#include "app/crashes/crash_text.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "core/crash_files.hpp"
#include "core/file_io.hpp"
#include "core/json_read.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace vl {
namespace {

// Each piece is one line with its line feed; the last piece may lack one.
template <class Fn>
void for_each_piece(std::string_view text, Fn fn) {
    // Joined together, the pieces give the text back unchanged: "a\nb" is passed on as "a\n" and
    // "b". Empty text makes no call.
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        if (fn(text.substr(at, end - at))) return;
        at = end;
    }
}

// Expects a trimmed line and a host already in lower case. False only means that this line does
// not match, so the caller goes on to the next one.
bool line_decides_for_service(std::string_view line, std::string_view host_lower,
                              const std::vector<std::string>& realm_names) {
    constexpr std::string_view kRealmList = "SET realmList ";
    constexpr std::string_view kRealm = "Realm:";
    if (line.size() > kRealmList.size() && iequals_ascii(line.substr(0, kRealmList.size()), kRealmList))
        return ascii_lower(line.substr(kRealmList.size())).find(host_lower) != std::string::npos;
    if (line.starts_with(kRealm)) {
        std::string_view name = line.substr(kRealm.size());
        // "Realm: Foo [x]" leaves "Foo" after trimming; without " [" the whole rest of the line is
        // the name.
        name = name.substr(0, name.find(" ["));
        name = trim_unicode(name);
        if (name.empty()) return false;
        for (const std::string& realm : realm_names)
            if (iequals_ascii(name, realm)) return true;
    }
    return false;
}

// The home-folder markers whose next path component is a user name.
constexpr std::array<std::string_view, 4> kHomeMarkers = {"\\users\\", "/users/", "/home/", "\\home\\"};

// Searches a lower-case copy but copies from the original, so the offsets must agree and the case
// of the path survives. "C:\Users\Ann\x" becomes "C:\Users\***\x".
std::string mask_user_folders(std::string_view piece) {
    const std::string lower = ascii_lower(piece);
    std::string out;
    size_t p = 0;
    for (;;) {
        size_t found = std::string::npos, marker = 0;
        for (std::string_view m : kHomeMarkers) {
            // The earliest marker wins; npos is the largest value, so a marker that is absent
            // never does.
            const size_t at = lower.find(m, p);
            if (at < found) found = at, marker = m.size();
        }
        if (found == std::string::npos) {
            out.append(piece.substr(p));
            return out;
        }
        const size_t name_start = found + marker;
        out.append(piece.substr(p, name_start - p));
        // A space does not end a name, so "Ann Lee" is masked whole. Without a separator the name
        // runs to the end of the piece.
        const size_t name_end = std::min(piece.find_first_of("\\/\"\r\n", name_start), piece.size());
        if (name_end > name_start) out.append("***");
        p = name_end;
    }
}

} // namespace

bool crash_is_for_service(std::string_view report, std::string_view service_host,
                          const std::vector<std::string>& realm_names) {
    const std::string host_lower = ascii_lower(service_host);
    bool decided = false;
    for_each_piece(report, [&](std::string_view piece) {
        decided = line_decides_for_service(trim_unicode(piece), host_lower, realm_names);
        return decided;
    });
    return decided;
}

std::string redact_report(std::string_view report) {
    std::string out;
    out.reserve(report.size());
    for_each_piece(report, [&](std::string_view piece) {
        // The piece goes in untrimmed, and folder masking runs only on lines that neither label
        // claims.
        if (auto masked = mask_line_value(piece, "User:"))
            out += *masked;
        else if (auto computer = mask_line_value(piece, "Computer:"))
            out += *computer;
        else
            out += mask_user_folders(piece);
        return false;
    });
    return out;
}

// With an empty map, every recent crash counts as not yet handled.
CrashIds load_crash_ids(const std::filesystem::path& path) {
    const auto text = read_whole_file(path);
    if (!text) return {};
    // A map: a crash id given twice keeps its later number rather than emptying the record.
    auto ids = read_record_text<CrashIds>(*text);
    return ids ? std::move(*ids) : CrashIds{};
}

// After a failed write the caller's map is ahead of the file, so a later run may handle the same
// crash again.
void save_crash_ids(const std::filesystem::path& path, const CrashIds& ids) {
    // Ids are repaired UTF-8 already; replacing keeps a bad one from throwing all the same.
    (void)replace_file(
        path, nlohmann::json(ids).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 0600);
}

} // namespace vl
