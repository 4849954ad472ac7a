#include "app/shell/main_queue.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vl::shell {
namespace {

// Work from several threads runs on the thread that iterates the context, each thread's work in
// the order it was posted, and work posted while draining runs after what was already queued.
TEST(MainQueue, RunsEveryPostOnTheLoopThreadInPostOrder) {
    GMainContext* context = g_main_context_new();
    constexpr int threads = 4, per_thread = 1000;
    std::vector<std::vector<int>> seen(threads);
    std::vector<int> order;
    int done = 0;
    bool off_thread = false;
    const auto loop_thread = std::this_thread::get_id();
    {
        MainQueue queue(context);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; i < per_thread; ++i) {
                    queue.post([&, t, i] {
                        off_thread |= std::this_thread::get_id() != loop_thread;
                        seen[t].push_back(i);
                        ++done;
                    });
                }
            });
        }
        // Posted from the loop's own thread: never runs inside post().
        queue.post([&] {
            order.push_back(1);
            queue.post([&] { order.push_back(3); });
            order.push_back(2);
        });
        EXPECT_TRUE(order.empty());
        for (auto& w : workers) {
            w.join();
        }
        while (done < threads * per_thread || order.size() < 3) {
            g_main_context_iteration(context, TRUE);
        }
    }
    g_main_context_unref(context);
    EXPECT_FALSE(off_thread);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<std::size_t>(per_thread));
        for (int i = 0; i < per_thread; ++i) {
            ASSERT_EQ(s[i], i);
        }
    }
}

} // namespace
} // namespace vl::shell
