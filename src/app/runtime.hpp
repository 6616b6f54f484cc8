// The async runtime: a worker pool for asynchronous command bodies and network exchanges, and a separate
// blocking pool for whole-file work and log pruning, so slow disks never hold up a network answer.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <cstddef>
#include <utility>

namespace quillbird::app {

class Runtime
{
public:
    Runtime(std::size_t workers, std::size_t blocking);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    template <typename Fn>
    void spawn(Fn&& task)
    {
        boost::asio::post(workers_, std::forward<Fn>(task));
    }

    template <typename Fn>
    void spawn_blocking(Fn&& task)
    {
        boost::asio::post(blocking_, std::forward<Fn>(task));
    }

    // Lets queued tasks finish and joins every thread.
    void shutdown();

    // The same, but gives up after `patience`: false when work was still running then (a request that waits on the
    // network can outlast the windows by minutes). The pools must then outlive everything they use.
    bool shutdown_within(std::chrono::milliseconds patience);

private:
    boost::asio::thread_pool workers_;
    boost::asio::thread_pool blocking_;
};

}  // namespace quillbird::app
