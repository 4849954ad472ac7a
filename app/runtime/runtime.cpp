#include "app/runtime/runtime.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

namespace vl {
namespace {

// The last resort for a task that threw: the commands answer and log their own failures, so
// what reaches here is a background task's; it ends that task only.
void report_task_failure(const char* what) { std::fprintf(stderr, "veskaroth: a task failed: %s\n", what); }

} // namespace

Runtime::Runtime(std::size_t workers, std::size_t blocking_limit)
    : guard_(asio::make_work_guard(io_)), blocking_limit_(std::max<std::size_t>(blocking_limit, 1)) {
    if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.emplace_back([this] {
            // A task that throws must not end the process: report it and go on serving.
            for (;;) {
                try {
                    io_.run();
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
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    sleepers_.notify_all();
    guard_.reset();
    io_.stop();
    for (auto& t : workers_) t.join();
    for (auto& t : blocking_) t.join();
}

void Runtime::spawn(Task task) { asio::post(io_, std::move(task)); }

void Runtime::spawn_blocking(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(task));
        // Each queued task is spoken for by one waiting thread, woken or not yet: a thread counts
        // busy from the moment work is handed to it, so a burst never queues a task behind another
        // while the pool can still grow.
        if (queue_.size() > waiting_ && blocking_.size() < blocking_limit_) {
            blocking_.emplace_back([this] { blocking_loop(); });
        }
    }
    wake_.notify_one();
}

std::size_t Runtime::idle_blocking_threads() {
    std::lock_guard lock(mutex_);
    return waiting_ > queue_.size() ? waiting_ - queue_.size() : 0;
}

void Runtime::blocking_loop() {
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
    auto timer = std::make_shared<asio::steady_timer>(io_, delay);
    timer->async_wait([timer, task = std::move(task)](const std::error_code& ec) {
        if (!ec) task();
    });
}

void Runtime::sleep_for(Duration delay, const std::function<bool()>& stop_early) {
    auto fired = std::make_shared<bool>(false);
    auto timer = std::make_shared<asio::steady_timer>(io_, delay);
    timer->async_wait([this, timer, fired](const std::error_code&) {
        {
            std::lock_guard lock(mutex_);
            *fired = true;
        }
        sleepers_.notify_all();
    });
    std::unique_lock lock(mutex_);
    sleepers_.wait(lock, [&] { return *fired || stopping_ || (stop_early && stop_early()); });
    // Woken early: the timer is not needed any more (it is touched on the workers only).
    if (!*fired) asio::post(io_, [timer] { timer->cancel(); });
}

void Runtime::wake_sleepers() {
    // Taking the lock orders this wake after a sleeper's last test of its condition.
    { std::lock_guard lock(mutex_); }
    sleepers_.notify_all();
}

} // namespace vl
