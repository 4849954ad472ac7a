#include "app/runtime/runtime.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vl {
namespace {

// The last resort for a task that threw: the commands answer and log their own failures, so
// what reaches here is a background task's; it ends that task only.
void report_task_failure(const char* what) { std::fprintf(stderr, "veskaroth: a task failed: %s\n", what); }

} // namespace

struct Runtime::Pools {
    explicit Pools(std::size_t limit)
        : guard_(asio::make_work_guard(io_)), blocking_limit_(std::max<std::size_t>(limit, 1)) {}
    void blocking_loop();

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> workers_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable sleepers_;
    std::deque<Task> queue_;
    std::vector<std::thread> blocking_;
    std::size_t blocking_limit_;
    std::size_t waiting_ = 0; // threads waiting in blocking_loop, whether or not work is queued for them
    bool stopping_ = false;
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_limit)
    : pools_(std::make_unique<Pools>(blocking_limit)) {
    if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
    Pools& p = *pools_;
    p.workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        p.workers_.emplace_back([&p] {
            // A task that throws must not end the process: report it and go on serving.
            for (;;) {
                try {
                    p.io_.run();
                    return;
                } catch (const std::exception& e) {
                    report_task_failure(e.what());
                } catch (...) {
                    report_task_failure("unknown error");
                }
            }
        });
    }
}

Runtime::~Runtime() {
    Pools& p = *pools_;
    {
        std::lock_guard lock(p.mutex_);
        p.stopping_ = true;
        p.queue_.clear();
    }
    p.wake_.notify_all();
    p.sleepers_.notify_all();
    p.guard_.reset();
    p.io_.stop();
    for (auto& t : p.workers_) t.join();
    for (auto& t : p.blocking_) t.join();
}

void Runtime::spawn(Task task) { asio::post(pools_->io_, std::move(task)); }

void Runtime::spawn_blocking(Task task) {
    Pools& p = *pools_;
    {
        std::lock_guard lock(p.mutex_);
        if (p.stopping_) return;
        p.queue_.push_back(std::move(task));
        // Each queued task is spoken for by one waiting thread, woken or not yet: a thread counts
        // busy from the moment work is handed to it, so a burst never queues a task behind another
        // while the pool can still grow.
        if (p.queue_.size() > p.waiting_ && p.blocking_.size() < p.blocking_limit_) {
            p.blocking_.emplace_back([&p] { p.blocking_loop(); });
        }
    }
    p.wake_.notify_one();
}

std::size_t Runtime::idle_blocking_threads() {
    Pools& p = *pools_;
    std::lock_guard lock(p.mutex_);
    return p.waiting_ > p.queue_.size() ? p.waiting_ - p.queue_.size() : 0;
}

void Runtime::Pools::blocking_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --waiting_;
        if (stopping_) return;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            report_task_failure(e.what());
        } catch (...) {
            report_task_failure("unknown error");
        }
        lock.lock();
    }
}

void Runtime::after(Duration delay, Task task) {
    auto timer = std::make_shared<asio::steady_timer>(pools_->io_, delay);
    timer->async_wait([timer, task = std::move(task)](const std::error_code& ec) {
        if (!ec) task();
    });
}

void Runtime::sleep_for(Duration delay, const std::function<bool()>& stop_early) {
    Pools& p = *pools_;
    auto fired = std::make_shared<bool>(false);
    auto timer = std::make_shared<asio::steady_timer>(p.io_, delay);
    timer->async_wait([&p, timer, fired](const std::error_code&) {
        {
            std::lock_guard lock(p.mutex_);
            *fired = true;
        }
        p.sleepers_.notify_all();
    });
    std::unique_lock lock(p.mutex_);
    p.sleepers_.wait(lock, [&] { return *fired || p.stopping_ || (stop_early && stop_early()); });
    // Woken early: the timer is not needed any more (it is touched on the workers only).
    if (!*fired) asio::post(p.io_, [timer] { timer->cancel(); });
}

void Runtime::wake_sleepers() {
    Pools& p = *pools_;
    // Taking the lock orders this wake after a sleeper's last test of its condition.
    { std::lock_guard lock(p.mutex_); }
    p.sleepers_.notify_all();
}

} // namespace vl
