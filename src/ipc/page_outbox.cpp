/*
 * Queues page messages under a mutex and hands them to the route in batches on the main thread.
 * push reports whether the queue was empty before this message, and only then does send schedule
 * deliver_pending. deliver_pending swaps the whole queue out under the lock and delivers the batch
 * outside it.
 */
#include "ipc/page_outbox.hpp"

namespace quillbird::ipc {

PageOutbox::PageOutbox(PageRoute route)
    : route_(std::move(route))
{}

// A non-empty box always has one delivery scheduled: messages sent meanwhile ride along with it.
void PageOutbox::send(std::string window_label, std::string message_json)
{
    if (push(std::move(window_label), std::move(message_json))) {
        route_.run_on_main([this] { deliver_pending(); });
    }
}

void PageOutbox::send_now_if_main(std::string window_label, std::string message_json)
{
    if (!route_.on_main_thread()) {
        send(std::move(window_label), std::move(message_json));
        return;
    }
    // On the main thread the message joins the queue and the queue is flushed at once, so messages
    // queued earlier still go out first.
    push(std::move(window_label), std::move(message_json));
    deliver_pending();
}

bool PageOutbox::push(std::string window_label, std::string message_json)
{
    std::lock_guard lock(mutex_);
    pending_.push_back({std::move(window_label), std::move(message_json)});
    return pending_.size() == 1;
}

void PageOutbox::deliver_pending()
{
    std::vector<Message> batch;
    {
        std::lock_guard lock(mutex_);
        // The swap releases the lock before delivery, so a send made during delivery starts a new
        // batch and schedules its own run.
        batch.swap(pending_);
    }
    for (const auto& message : batch) {
        route_.deliver(message.window_label, message.json);
    }
}

}  // namespace quillbird::ipc
