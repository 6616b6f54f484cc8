// The one way other threads reach the main thread, which owns every window.
#pragma once

#include <wx/app.h>
#include <wx/thread.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillbird::host {

class MainThread
{
public:
    // Runs fn on the main thread later (at once when already there is not assumed: always queued).
    static void post(std::function<void()> fn);

    // Runs fn on the main thread and waits for its value; inline when called on the main thread. Nothing when
    // the event loop has ended, so a worker never waits forever on a loop that is gone.
    template <typename T>
    static std::optional<T> call(std::function<T()> fn)
    {
        if (wxIsMainThread()) {
            return fn();
        }

        struct Slot
        {
            std::mutex mutex;
            std::condition_variable ready;
            std::optional<T> value;
            bool done = false;
        };

        auto slot = std::make_shared<Slot>();
        if (!enqueue([slot, fn = std::move(fn)](bool run) {
                std::optional<T> value;
                if (run) {
                    value = fn();
                }
                std::lock_guard lock(slot->mutex);
                slot->value = std::move(value);
                slot->done = true;
                slot->ready.notify_all();
            })) {
            return std::nullopt;
        }
        std::unique_lock lock(slot->mutex);
        slot->ready.wait(lock, [&slot] { return slot->done; });
        return std::move(slot->value);
    }

    // Called once the event loop has ended: queued calls are answered with nothing, later ones refused.
    static void close();

private:
    // `task(true)` runs it, `task(false)` abandons it; false when the loop is already closed.
    static bool enqueue(std::function<void(bool run)> task);
};

}  // namespace quillbird::host
