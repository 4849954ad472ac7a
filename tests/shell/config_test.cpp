/*
 * Pins down what the shell derives from its settings before a window exists: the content policy,
 * the update address, the product details and the window's size and colour. It also checks the
 * default picture hosts and how file names are turned into text for the page. The expected values
 * are written out, so a deliberate change to one of them has to be made here too.
 */
#include "app/shell/config.hpp"
#include "app/shell/shell.hpp"

#include <gtest/gtest.h>

namespace vl::shell {
namespace {

// The service and then the picture hosts, in the order given, are added to img-src alone; the
// other directives name no outside host.
TEST(AppConfig, PolicyHasTheFiveDirectivesInOrder) {
    EXPECT_EQ(
        content_security_policy("https://svc.example", {"https://img.example", "https://cdn.example"}),
        "default-src 'self'; img-src 'self' data: https://svc.example https://img.example "
        "https://cdn.example; style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self'");
}

TEST(AppConfig, GeneratedContextFromTheSettings) {
    Settings settings;
    settings.identifier = "org.test.launcher";
    settings.service_origin = "https://svc.example";
    settings.image_hosts = {"https://a.example", "https://b.example", "https://c.example"};
    const AppConfig config = generated_context(settings);
    EXPECT_EQ(config.product_name, "Veskaroth");
    EXPECT_EQ(config.version, "0.1.40");
    EXPECT_EQ(config.description.size(), 88u);
    EXPECT_EQ(config.identifier, "org.test.launcher");
    EXPECT_EQ(config.service_origin, "https://svc.example");
    EXPECT_EQ(config.update_endpoint, "https://svc.example/patches/launcher/update.json");
    // Compared with the function's own result, as the exact text is covered by the test above.
    EXPECT_EQ(config.content_security_policy,
              content_security_policy(settings.service_origin, settings.image_hosts));
    EXPECT_EQ(config.service_origin, "https://svc.example");
    EXPECT_EQ(config.image_hosts, settings.image_hosts);
    const WindowConfig& w = config.window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.page, "/index.html");
    EXPECT_EQ(w.title, "Veskaroth");
    // The tuples compare all four numbers in one check.
    EXPECT_EQ(std::tuple(w.width, w.height, w.min_width, w.min_height), std::tuple(1180, 720, 1000, 640));
    EXPECT_EQ(std::tuple(w.background.red, w.background.green, w.background.blue, w.background.alpha),
              std::tuple(5, 8, 16, 255));
}

TEST(AppConfig, DefaultPictureHostsAreHttps) {
    const Settings settings;
    EXPECT_EQ(settings.image_hosts.size(), 3u);
    for (const auto& host : settings.image_hosts) {
        EXPECT_TRUE(host.starts_with("https://")) << host;
    }
}

TEST(FileDialog, PathsOutsideUtf8AreRefused) {
    EXPECT_EQ(page_text_for_filename("/games/World of Warcraft"), "/games/World of Warcraft");
    EXPECT_EQ(page_text_for_filename("/jeux/\xc3\xa9t\xc3\xa9"), "/jeux/\xc3\xa9t\xc3\xa9");
    // The bytes ff and fe cannot occur in UTF-8. The name is refused outright, since a text with
    // replaced characters would point to another path.
    EXPECT_EQ(page_text_for_filename("/games/\xff\xfe"), std::nullopt);
}

} // namespace
} // namespace vl::shell
