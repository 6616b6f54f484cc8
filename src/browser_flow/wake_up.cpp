#include "browser_flow/wake_up.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quillbird::browser_flow {

struct WakeUp::Channel
{
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> signals{
        boost::asio::system_executor(), 1};
};

WakeUp::WakeUp()
    : channel_(std::make_unique<Channel>())
{}

WakeUp::~WakeUp() = default;

void WakeUp::signal()
{
    (void)channel_->signals.try_send(boost::system::error_code());
}

boost::asio::awaitable<void> WakeUp::wait(std::optional<std::chrono::milliseconds> limit)
{
    using namespace boost::asio::experimental::awaitable_operators;
    const auto tuple = boost::asio::as_tuple(boost::asio::use_awaitable);
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    if (limit) {
        timer.expires_after(*limit);
    } else {
        timer.expires_at(boost::asio::steady_timer::time_point::max());
    }
    // Named, as g++ 12 may destroy a temporary inside a co_await expression twice.
    auto signalled = channel_->signals.async_receive(tuple);
    auto expired = timer.async_wait(tuple);
    // Whichever ends first cancels the other, so neither a signal nor the timer is left pending.
    co_await (std::move(signalled) || std::move(expired));
}

}  // namespace quillbird::browser_flow
