/*
 * Signs a package and puts the signature, with the download address, into the JSON manifest that
 * the test service then serves beside the package.
 */
#include "tests/support/published_update.hpp"

#include "app/crashes/crash_report.hpp"
#include "tests/support/temp_dir.hpp"

#include <nlohmann/json.hpp>

namespace vl::test {

void publish_update(HttpsServer& server, MinisignKeys& keys, const std::filesystem::path& work,
                    const std::string& package, const std::string& version) {
    // minisign signs files, so the bytes are written out first. The same string is served below,
    // which keeps the signature valid for the download.
    write_file(work / "package", package);
    const nlohmann::json manifest = {
        {"version", version},
        {"notes", "Better."},
        {"pub_date", "2025-01-31T12:00:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", server.url("/dl/launcher")},
            {"signature", base64_encode(keys.sign(work / "package", version))}}}}}};
    server.serve_status("/patches/launcher/update.json", 200, manifest.dump(), "application/json");
    server.serve_file("/dl/launcher", package);
}

} // namespace vl::test
