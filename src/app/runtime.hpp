// The async runtime: a worker pool for asynchronous command bodies and network exchanges, and a separate
// blocking pool for whole-file work and log pruning, so slow disks never hold up a network answer.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <cstddef>
#include <utility>

namespace quillbird::app {

// The worker pool's size in the running program.
inline constexpr std::size_t kWorkerThreads = 4;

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

    // Runs a coroutine on the workers, one step at a time (a strand of its own): whenever it awaits a timer or
    // an answer, no worker is held. Exceptions must not escape it.
    void spawn_waiting(boost::asio::awaitable<void> task)
    {
        boost::asio::co_spawn(boost::asio::make_strand(workers_), std::move(task), boost::asio::detached);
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
