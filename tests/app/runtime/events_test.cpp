/*
 * Checks the events sent to the page: each helper turns its arguments into an event name and a
 * JSON text and hands both to a sink. A recording sink keeps the pairs for exact comparison, and
 * can be told to throw as a page that has gone would. Progress is sent without a result, while the
 * game and crash events report whether the sink took them.
 */
#include "app/runtime/events.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

struct Recorder : EventSink {
    std::vector<std::pair<std::string, std::string>> seen;
    bool fail = false;
    void emit(std::string_view event, std::string payload) override {
        // Throws before anything is recorded, so a failed emit leaves no trace in `seen`.
        if (fail) throw std::runtime_error("page gone");
        seen.emplace_back(std::string(event), std::move(payload));
    }
};

TEST(Events, ProgressHasSevenKeysInOrder) {
    Recorder sink;
    // The total is the largest 64-bit unsigned value, 2^64 - 1. It has to come out digit for
    // digit, neither negative nor rounded as a floating-point number would be.
    emit_progress(sink, "patch", "patch-Z.MPQ", 5, 18446744073709551615u, 1000, 2, 3);
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(sink.seen[0].first, "progress");
    EXPECT_EQ(sink.seen[0].second, R"({"step":"patch","name":"patch-Z.MPQ","done":5,)"
                                   R"("total":18446744073709551615,"speed":1000,"index":2,"count":3})");
}

TEST(Events, ProgressNameWithBadUtf8IsReplacedNotThrown) {
    Recorder sink;
    emit_progress(sink, "file", "a\xffz", 0, 1, 0, 0, 1);
    ASSERT_EQ(sink.seen.size(), 1u);
    // The byte 0xFF never occurs in UTF-8. It is replaced by U+FFFD, whose three bytes are EF BF
    // BD, and the letters around it stay.
    EXPECT_NE(sink.seen[0].second.find("a\xEF\xBF\xBDz"), std::string::npos);
}

TEST(Events, GameAndCrashSent) {
    Recorder sink;
    EXPECT_TRUE(emit_game(sink, true));
    EXPECT_TRUE(emit_game(sink, false));
    EXPECT_TRUE(emit_crash_sent(sink, 42));
    ASSERT_EQ(sink.seen.size(), 3u);
    EXPECT_EQ(sink.seen[0], std::make_pair(std::string("game"), std::string("true")));
    EXPECT_EQ(sink.seen[1], std::make_pair(std::string("game"), std::string("false")));
    EXPECT_EQ(sink.seen[2], std::make_pair(std::string("crash-sent"), std::string("42")));
}

TEST(Events, AFailingSinkIsReportedOrDropped) {
    Recorder sink;
    sink.fail = true;
    EXPECT_FALSE(emit_game(sink, true));
    EXPECT_FALSE(emit_crash_sent(sink, 1));
    emit_progress(sink, "done", "", 1, 1, 0, 0, 0); // must not throw
}

} // namespace
} // namespace vl
