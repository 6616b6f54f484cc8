/*
 * Tests the one-shot channel that make_one_shot returns as a sender and receiver pair. send is
 * called on an rvalue sender and reports whether a receiver is still there. receive with a timeout
 * gives a variant: the sent value, ChannelClosed when the sender is destroyed without sending, or
 * WaitTimedOut.
 */
#include "browser_flow/one_shot.hpp"

#include "support/run_to_end.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace quillbird::browser_flow {
namespace {

using namespace std::chrono_literals;

TEST(OneShotTest, ASentValueArrives)
{
    auto [sender, receiver] = make_one_shot<std::string>();
    EXPECT_TRUE(std::move(sender).send("answer"));
    // The value is already there, so a zero wait is enough.
    const auto received = testing::run_to_end(receiver.receive(0ms));
    ASSERT_TRUE(std::holds_alternative<std::string>(received));
    EXPECT_EQ(std::get<std::string>(received), "answer");
}

TEST(OneShotTest, AValueReadyWhenTheTimeIsUpStillWins)
{
    auto [sender, receiver] = make_one_shot<int>();
    std::move(sender).send(7);
    // A zero wait is the timer firing at once; the value is looked at first.
    EXPECT_TRUE(std::holds_alternative<int>(testing::run_to_end(receiver.receive(0ms))));
}

TEST(OneShotTest, ASenderGoneUnsentClosesTheChannel)
{
    auto [sender, receiver] = make_one_shot<int>();
    {
        // Moving the sender into this scoped local destroys it unsent, so the channel closes even
        // though the wait allows five seconds.
        const auto dropped = std::move(sender);
    }
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(testing::run_to_end(receiver.receive(5s))));
}

TEST(OneShotTest, NothingSentBeforeTheDeadlineTimesOut)
{
    auto [sender, receiver] = make_one_shot<int>();
    // The sender is still alive, so the outcome is a timeout rather than a closed channel.
    EXPECT_TRUE(std::holds_alternative<WaitTimedOut>(testing::run_to_end(receiver.receive(10ms))));
}

TEST(OneShotTest, SendingToAReceiverThatIsGoneFailsQuietly)
{
    auto [sender, receiver] = make_one_shot<int>();
    {
        const auto dropped = std::move(receiver);
    }
    // With the receiver destroyed, send returns false.
    EXPECT_FALSE(std::move(sender).send(1));
}

TEST(OneShotTest, AWaiterOnAnotherThreadWakesOnTheValue)
{
    auto [sender, receiver] = make_one_shot<int>();
    // The lambda is mutable so that the captured sender can be moved from when send is called.
    std::thread sending([sender = std::move(sender)]() mutable { std::move(sender).send(42); });
    const auto received = testing::run_to_end(receiver.receive(30s));
    sending.join();
    ASSERT_TRUE(std::holds_alternative<int>(received));
    EXPECT_EQ(std::get<int>(received), 42);
}

}  // namespace
}  // namespace quillbird::browser_flow
