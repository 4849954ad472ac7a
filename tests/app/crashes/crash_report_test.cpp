/*
 * Checks how a crash report becomes the JSON body of an upload: the Base64 text of the dump, the
 * exact set and order of keys, and the size limit for dumps. The limit is tested at 5,000,000
 * bytes and one byte above it, both when the body is built and when the dump is read.
 */
#include <gtest/gtest.h>

#include "app/crashes/crash_report.hpp"
#include "tests/support/temp_dir.hpp"

namespace vl {
namespace {

using test::TempDir;
using test::write_file;

TEST(CrashReportBody, Base64) {
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xFB\xFF\x00", 3), "+/8A"}};
    // The last case yields both special characters, "+" and "/". It is built with length 3 because
    // its final byte is zero.
    for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out);
    const std::string big(3 * (1 << 20) + 2, '\xFF'); // crosses an encoding piece
    const std::string encoded = base64_encode(big);
    // Three bytes give four characters, rounded up: 3145730 bytes make 1048577 groups, or 4194308
    // characters.
    EXPECT_EQ(encoded.size(), 4 * ((big.size() + 2) / 3));
    // Two bytes are left over after the last full group, so the text ends in a single "=".
    EXPECT_EQ(encoded.substr(encoded.size() - 4), "//8=");
}

TEST(CrashReportBody, AllKeysInByteOrderWithNullsForWhatIsUnknown) {
    CrashCandidate crash;
    crash.id = "WowError";
    const std::string text = crash_report_body(crash, "r\n", {}).dump();
    // nlohmann::json keeps object keys sorted, so the whole text can be compared.
    EXPECT_EQ(text, "{\"accountName\":null,\"dump\":null,\"dumpSize\":null,\"emberlithVersion\":null,"
                    "\"fileName\":\"WowError\",\"installId\":\"\",\"language\":\"\","
                    "\"largeAddressAware\":null,\"launcherVersion\":\"\",\"platform\":\"linux\","
                    "\"realm\":null,\"report\":\"r\\n\"}");
}

TEST(CrashReportBody, DumpUpToTheLimitIsSentAndItsSizeAlways) {
    TempDir dir;
    CrashCandidate crash;
    crash.id = "x";
    crash.dump = dir / "at.dmp";
    write_file(*crash.dump, std::string(5'000'000, 'a'));
    auto body = crash_report_body(crash, "", {});
    EXPECT_EQ(body["dumpSize"], 5'000'000u);
    ASSERT_TRUE(body["dump"].is_string());
    // 5,000,000 bytes become 6,666,668 characters.
    EXPECT_EQ(body["dump"].get<std::string>().size(), 4 * ((5'000'000u + 2) / 3));

    crash.dump = dir / "over.dmp";
    write_file(*crash.dump, std::string(5'000'001, 'a'));
    body = crash_report_body(crash, "", {});
    EXPECT_EQ(body["dumpSize"], 5'000'001u);
    // One byte over the limit drops the content but not the size.
    EXPECT_TRUE(body["dump"].is_null());

    crash.dump = dir / "gone.dmp"; // removed after the scan saw it
    body = crash_report_body(crash, "", {});
    EXPECT_TRUE(body["dumpSize"].is_null());
    EXPECT_TRUE(body["dump"].is_null());
}

TEST(CrashReportBody, ADumpThatGrewPastTheLimitAfterItWasSizedIsNotSent) {
    // The size check and the read are apart: the read itself must refuse what passed the limit.
    TempDir dir;
    write_file(dir / "at.dmp", std::string(5'000'000, 'a'));
    write_file(dir / "grown.dmp", std::string(5'000'001, 'a'));
    EXPECT_EQ(read_crash_dump(dir / "at.dmp").value().size(), 5'000'000u);
    EXPECT_EQ(read_crash_dump(dir / "grown.dmp"), std::nullopt);
}

} // namespace
} // namespace vl
