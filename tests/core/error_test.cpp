/*
 * Checks the code|detail text an error becomes for the interface, using a table of errors built in
 * different ways, and then the plain texts of a coded error. A code survives any context wrapped
 * round it in the table, a bare permission failure becomes locked, and errors with no code come
 * out as other followed by their whole chain.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace vl {
namespace {

struct TextCase {
    const char* what;
    Error error;
    std::string expected;
};

TEST(ErrorText, Table) {
    // Only the first bar separates code from detail, so other|a|b carries the detail a|b. The
    // literal with \xff is split in two because a hex escape would otherwise swallow the b that
    // follows it.
    const TextCase cases[] = {
        {"coded alone", coded_error("damaged", "patch-Z.MPQ"), "damaged|patch-Z.MPQ"},
        {"empty detail keeps the bar", coded_error("noRunner", ""), "noRunner|"},
        {"detail may hold a bar", coded_error_owned("other", "a|b"), "other|a|b"},
        {"context over coded", coded_error("paused", "").context("downloading").context("play"), "paused|"},
        {"permission denied deep in the chain", Error::from_errno(EACCES).context("open").context("run"),
         "locked|"},
        {"EPERM counts as permission denied", Error::from_errno(EPERM), "locked|"},
        {"permission denied made with a kind", Error::io(std::errc::permission_denied, "nope"), "locked|"},
        {"raw number 32 whatever its kind", Error::from_errno(32).context("write"), "locked|"},
        {"not found gives the whole chain", Error::from_errno(ENOENT).context("reading Wow.exe"),
         "other|reading Wow.exe: No such file or directory"},
        {"outer message over a cause", Error::message("inner").context("outer"), "other|outer: inner"},
        {"cannot write drops a permission failure",
         cannot_write_error("Quennmist.dll", Error::from_errno(EACCES)), "cannotWrite|Quennmist.dll"},
        {"not published takes the last name", not_published_error("/g/Veskaroth/download/patch-A.MPQ"),
         "notPublished|patch-A.MPQ"},
        {"not published of a path ending in ..", not_published_error("a/b/.."), "notPublished|"},
        {"not published of the root", not_published_error("/"), "notPublished|"},
        {"not published of an empty path", not_published_error(""), "notPublished|"},
        {"not published repairs bad UTF-8",
         not_published_error("d/a\xff"
                             "b"),
         "notPublished|a\xEF\xBF\xBD"
         "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text_for_ui(c.error), c.expected) << c.what;
}

TEST(ErrorText, CodedPrintsItsCodeAlone) {
    Error e = coded_error("paused", "detail is not printed");
    EXPECT_EQ(e.message_text(), "paused");
    // The move lets context take over e, so the check of message_text has to come first.
    EXPECT_EQ(std::move(e).context("play").full_text(), "play: paused");
}

} // namespace
} // namespace vl
