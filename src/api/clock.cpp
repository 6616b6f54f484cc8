/*
 * Pauses the awaiting coroutine for the given time on a steady timer created on that coroutine's
 * own executor.
 */
#include "api/clock.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quillbird::api {

boost::asio::awaitable<void> TimerSleeper::sleep_for(std::chrono::nanoseconds pause)
{
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, pause);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace quillbird::api
