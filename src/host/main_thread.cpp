/*
 * Hands tasks from any thread to the wx main thread, and lets close abandon whatever has not yet
 * run. Each task waits in a mutex-guarded list while CallAfter schedules it. On the main thread
 * the callback removes the task and runs it with true, unless close came first. close marks the
 * queue closed, takes every pending task, and calls each with false outside the lock.
 */
#include "host/main_thread.hpp"

#include <list>

namespace quillbird::host {

namespace {

struct Queue
{
    std::mutex mutex;
    bool closed = false;
    std::list<std::function<void(bool)>> pending;
};

Queue& queue()
{
    static Queue instance;
    return instance;
}

}  // namespace

void MainThread::post(std::function<void()> fn)
{
    enqueue([fn = std::move(fn)](bool run) {
        if (run) {
            fn();
        }
    });
}

bool MainThread::enqueue(std::function<void(bool run)> task)
{
    auto& q = queue();
    std::list<std::function<void(bool)>>::iterator entry;
    {
        std::lock_guard lock(q.mutex);
        if (q.closed || wxTheApp == nullptr) {
            return false;
        }
        // A std::list iterator stays valid while other entries are added or erased, so the
        // callback can find and erase its own entry.
        entry = q.pending.insert(q.pending.end(), std::move(task));
    }
    wxTheApp->CallAfter([entry] {
        std::function<void(bool)> task;
        {
            std::lock_guard lock(queue().mutex);
            if (queue().closed) {
                return;  // close() already abandoned it
            }
            task = std::move(*entry);
            queue().pending.erase(entry);
        }
        task(true);
    });
    return true;
}

void MainThread::close()
{
    std::list<std::function<void(bool)>> abandoned;
    {
        std::lock_guard lock(queue().mutex);
        queue().closed = true;
        abandoned.swap(queue().pending);
    }
    for (auto& task : abandoned) {
        task(false);
    }
}

}  // namespace quillbird::host
