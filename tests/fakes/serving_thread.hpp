// Serves an httplib server on 127.0.0.1 from a thread of its own for as long as it lives. A stand-in declares it
// after everything its handlers use, so the server stops before any of that goes.
#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace quillbird::fakes {

class ServingThread
{
public:
    ServingThread() = default;

    ~ServingThread() { stop(); }

    ServingThread(const ServingThread&) = delete;
    ServingThread& operator=(const ServingThread&) = delete;

    // Binds `port` (0: any free port) and serves; the port bound, or -1 when it could not be bound.
    int start(httplib::Server& server, int port)
    {
        port_ = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
        if (port_ <= 0) {
            return port_;
        }
        server.set_keep_alive_max_count(1);  // stopping never waits on an idle kept-alive connection
        server_ = &server;
        thread_ = std::thread([&server] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return port_;
    }

    int port() const { return port_; }

    void stop()
    {
        if (server_ != nullptr) {
            server_->stop();
            thread_.join();
            server_ = nullptr;
        }
    }

private:
    httplib::Server* server_ = nullptr;
    std::thread thread_;
    int port_ = -1;
};

}  // namespace quillbird::fakes
