#include "app/runtime/recording_sink.hpp"
#include "app/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace vl {
namespace {

using std::chrono_literals::operator""h;
using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;
using Clock = std::chrono::steady_clock;

TEST(Runtime, BlockingPoolGrowsForTasksThatWaitOnEachOther) {
    Runtime rt(2, 16);
    constexpr int n = 12;
    std::latch all_started(n);
    std::promise<void> finished;
    std::atomic<int> done{0};
    for (int i = 0; i < n; ++i) {
        rt.spawn_blocking([&] {
            // Each task waits until every task runs: only a pool of at least n threads gets past.
            all_started.arrive_and_wait();
            if (++done == n) finished.set_value();
        });
    }
    EXPECT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
}

TEST(Runtime, ATaskNeverWaitsBehindLongTasksWhileThePoolCanGrow) {
    constexpr std::size_t long_tasks = 3;
    for (int round = 0; round < 20; ++round) {
        std::latch all_running(long_tasks); // outlives the pool that uses it
        Runtime rt(2, 16);
        // Threads left idle by earlier work, as between two of the page's commands.
        for (std::size_t i = 0; i < long_tasks; ++i)
            rt.spawn_blocking([&] { all_running.arrive_and_wait(); });
        const auto deadline = Clock::now() + 10s;
        while (rt.idle_blocking_threads() < long_tasks && Clock::now() < deadline) std::this_thread::yield();
        ASSERT_EQ(rt.idle_blocking_threads(), long_tasks);

        // A burst: tasks that run until released, then a short one right behind them.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::latch long_done(long_tasks);
        for (std::size_t i = 0; i < long_tasks; ++i) {
            rt.spawn_blocking([released, &long_done] {
                released.wait();
                long_done.count_down();
            });
        }
        // Each task was handed to a thread as it came, woken or not yet.
        EXPECT_EQ(rt.idle_blocking_threads(), 0u) << "round " << round;
        std::promise<void> short_ran;
        rt.spawn_blocking([&] { short_ran.set_value(); });
        const auto ran = short_ran.get_future().wait_for(10s);
        release.set_value();
        long_done.wait();
        ASSERT_EQ(ran, std::future_status::ready) << "round " << round;
    }
}

TEST(Runtime, ATaskThatThrowsEndsOnlyItself) {
    Runtime rt(1, 1);
    rt.spawn_blocking([] { throw std::runtime_error("blocking task failed"); });
    rt.spawn([] { throw std::runtime_error("worker task failed"); });
    // The single blocking thread and the single worker still serve the next tasks.
    std::promise<void> blocking_ran, worker_ran;
    rt.spawn_blocking([&] { blocking_ran.set_value(); });
    rt.spawn([&] { worker_ran.set_value(); });
    EXPECT_EQ(blocking_ran.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(worker_ran.get_future().wait_for(10s), std::future_status::ready);
}

TEST(Runtime, RunBlockingGivesTheResult) {
    Runtime rt(1);
    EXPECT_EQ(rt.run_blocking([] { return 41 + 1; }).get(), 42);
}

TEST(Runtime, AfterRunsOnAWorkerOnceTheDelayPassed) {
    Runtime rt(1);
    std::promise<Clock::time_point> ran;
    const auto start = Clock::now();
    rt.after(150ms, [&] { ran.set_value(Clock::now()); });
    auto f = ran.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_GE(f.get() - start, 150ms);
}

TEST(Runtime, SleepForLeavesTheWorkersFree) {
    Runtime rt(1);
    std::promise<Clock::time_point> slept, worked;
    rt.spawn_blocking([&] {
        rt.sleep_for(400ms);
        slept.set_value(Clock::now());
    });
    // The single worker serves the timer and still runs this task during the sleep.
    rt.after(50ms, [&] { worked.set_value(Clock::now()); });
    auto w = worked.get_future();
    auto s = slept.get_future();
    ASSERT_EQ(s.wait_for(10s), std::future_status::ready);
    EXPECT_LT(w.get(), s.get());
}

TEST(Runtime, StoppingReleasesASleeper) {
    std::promise<void> woke;
    auto f = woke.get_future();
    const auto start = Clock::now();
    {
        Runtime rt(1);
        std::latch sleeping(1);
        rt.spawn_blocking([&] {
            sleeping.count_down();
            rt.sleep_for(1h);
            woke.set_value();
        });
        sleeping.wait();
    }
    EXPECT_EQ(f.wait_for(0s), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, 30s);
}

TEST(RecordingSink, KeepsEventsInOrderAndWaits) {
    Runtime rt(2);
    RecordingSink sink;
    rt.spawn_blocking([&] {
        sink.emit("game", "true");
        sink.emit("progress", R"({"step":"done"})");
        sink.emit("game", "false");
    });
    ASSERT_TRUE(sink.wait_for("game", 2, 10s));
    const auto games = sink.events_named("game");
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].payload, "true");
    EXPECT_EQ(games[1].payload, "false");
    EXPECT_EQ(sink.events().size(), 3u);
    EXPECT_FALSE(sink.wait_for("crash-sent", 1, 10ms));
}

} // namespace
} // namespace vl
