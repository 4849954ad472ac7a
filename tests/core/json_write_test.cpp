/*
 * Drives a JsonWriter through a list of calls and compares its text with the compact dump of the
 * same document built as a tree. The calls give just structure, keys and values; commas, colons
 * and escaping have to come from the writer.
 */
#include "core/json_write.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace vl {
namespace {

// Whatever is written piece by piece reads exactly as the whole tree's compact dump would.
TEST(JsonWriter, WritesWhatTheWholeTreeWouldDump) {
    struct Case {
        const char* what;
        std::function<void(JsonWriter&)> write;
        ojson tree;
    };
    const std::vector<Case> cases = {
        {"empty object and array",
         [](JsonWriter& w) {
             w.begin_object().key("o").begin_object().end_object().key("a").begin_array().end_array();
             w.end_object();
         },
         {{"o", ojson::object()}, {"a", ojson::array()}}},
        {"members and items in order, values of every kind",
         [](JsonWriter& w) {
             w.begin_object().key("z").value(1).key("a").begin_array().text("x").value(true).value(nullptr);
             // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit number, so it shows
             // that unsigned values are not narrowed.
             w.begin_object().key("n").value(18446744073709551615u).end_object().end_array();
             w.key("m").value(ojson{{"k", ojson::array({1, 2})}}).end_object();
         },
         {{"z", 1},
          {"a", {"x", true, nullptr, {{"n", 18446744073709551615u}}}},
          {"m", {{"k", ojson::array({1, 2})}}}}},
        {"texts that need escaping, in keys and values",
         [](JsonWriter& w) {
             w.begin_object().key("q\"uote").text("back\\slash").key("tab\tline\n").text("bell\x07");
             w.key("del").text("\x7F").end_object();
         },
         {{"q\"uote", "back\\slash"}, {"tab\tline\n", "bell\x07"}, {"del", "\x7F"}}},
        {"UTF-8 kept, invalid bytes replaced",
         [](JsonWriter& w) {
             w.begin_array().text("Fid\xC3\xA8le").text("Glas\xFFwynde").text("").end_array();
         },
         {"Fid\xC3\xA8le", "Glas\xFFwynde", ""}},
        {"a bare value", [](JsonWriter& w) { w.text("alone"); }, "alone"},
    };
    for (const auto& c : cases) {
        JsonWriter w;
        c.write(w);
        // The dump needs the replace handler: the default one throws on the invalid byte 0xFF,
        // while this one writes U+FFFD in its place.
        EXPECT_EQ(std::move(w).take(), c.tree.dump(-1, ' ', false, ojson::error_handler_t::replace))
            << c.what;
    }
}

} // namespace
} // namespace vl
