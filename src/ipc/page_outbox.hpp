// Messages on their way to the pages. Whatever thread sends them, they reach the pages on the main thread in the
// order sent; an answer sent on the main thread goes out at once instead of waiting for another loop turn.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quillbird::ipc {

struct PageRoute
{
    std::function<bool()> on_main_thread;
    // Runs the function on the main thread, later.
    std::function<void(std::function<void()>)> run_on_main;
    // Hands one message to a window's page; called on the main thread only.
    std::function<void(const std::string& window_label, const std::string& message_json)> deliver;
};

class PageOutbox
{
public:
    explicit PageOutbox(PageRoute route);

    // Goes out on a later turn of the main loop, after everything sent before it.
    void send(std::string window_label, std::string message_json);
    // On the main thread it goes out now, with everything sent before it; elsewhere as send() does.
    void send_now_if_main(std::string window_label, std::string message_json);

private:
    struct Message
    {
        std::string window_label;
        std::string json;
    };

    // True when the box was empty, so no delivery is scheduled yet.
    bool push(std::string window_label, std::string message_json);
    void deliver_pending();

    PageRoute route_;
    std::mutex mutex_;
    std::vector<Message> pending_;
};

}  // namespace quillbird::ipc
