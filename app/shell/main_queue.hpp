#pragma once
// One ordered queue of work for the GTK main thread. Answers and events are produced on worker
// threads; each is posted here and runs on the main context in the order it was posted, so
// nothing touches GTK off the main thread and a reply never overtakes the events sent before it.

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

namespace vl::shell {

class MainQueue {
public:
    explicit MainQueue(GMainContext* context);
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // From any thread, the main thread included; the work always runs later, from the loop.
    void post(std::function<void()> work);

private:
    static gboolean drain(gpointer self);

    GMainContext* context_;
    std::mutex mutex_;
    std::deque<std::function<void()>> items_;
    bool scheduled_ = false;
};

} // namespace vl::shell
