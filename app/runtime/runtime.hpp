#pragma once
// The task runtime: an asio worker pool for short tasks and timers, and a blocking pool that grows
// on demand for work that waits (HTTP transfers, file work, the game's process).

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace vl {

class Runtime {
public:
    using Task = std::function<void()>;
    using Duration = std::chrono::steady_clock::duration;

    // `workers` 0 means one per processor (at least 2); the blocking pool starts empty and grows
    // up to `blocking_limit` threads.
    explicit Runtime(std::size_t workers = 0, std::size_t blocking_limit = 64);
    // Stops the timers and waits for the tasks that are running; queued tasks are dropped.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs a short task that never blocks on a worker.
    void spawn(Task task);
    // Runs a task that may block (HTTP, files, waiting for a process) on the blocking pool.
    void spawn_blocking(Task task);
    // Runs `f` on the blocking pool and gives its result through a future.
    template <class F>
    auto run_blocking(F f) -> std::future<std::invoke_result_t<F>>;
    // Runs `task` on a worker once `delay` has passed (nothing when the runtime stops first).
    void after(Duration delay, Task task);
    // Waits `delay` on the runtime's timer. Call it from the blocking pool or an outside thread,
    // never from a worker; returns early when the runtime stops, or once `stop_early` (when given)
    // holds: it is tested at the start and after each `wake_sleepers`.
    void sleep_for(Duration delay, const std::function<bool()>& stop_early = {});
    // Has every sleeper test its `stop_early` again (call it after changing what they test).
    void wake_sleepers();
    // Threads of the blocking pool waiting for work (none of them has a task handed to it).
    std::size_t idle_blocking_threads();

private:
    // The pools live in runtime.cpp, so that asio is compiled there alone.
    struct Pools;
    std::unique_ptr<Pools> pools_;
};

template <class F>
auto Runtime::run_blocking(F f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto result = task->get_future();
    spawn_blocking([task] { (*task)(); });
    return result;
}

} // namespace vl
