#include "app/shell/main_queue.hpp"

#include <utility>

namespace vl::shell {

MainQueue::MainQueue(GMainContext* context) : context_(context) {}

void MainQueue::post(std::function<void()> work) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
        schedule = !std::exchange(scheduled_, true);
    }
    if (schedule) {
        // Not g_main_context_invoke: from a worker thread it runs the work right there whenever
        // the main thread is not iterating the context (before the loop starts, during the setup
        // step). An attached source always runs on the thread that iterates the context.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, &MainQueue::drain, this, nullptr);
        g_source_attach(source, context_);
        g_source_unref(source);
    }
}

gboolean MainQueue::drain(gpointer data) {
    auto* self = static_cast<MainQueue*>(data);
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(self->mutex_);
            if (self->items_.empty()) {
                self->scheduled_ = false;
                return G_SOURCE_REMOVE;
            }
            work = std::move(self->items_.front());
            self->items_.pop_front();
        }
        work();
    }
}

} // namespace vl::shell
