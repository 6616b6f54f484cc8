/*
 * Tests the single-slot browser round trip. begin_flow hands out a guard that carries a random
 * state, and only one round trip may be pending per state object. deliver, fail and
 * cancel_by_state reach the guard's waiter only when their state matches the pending one exactly;
 * a mismatch is logged as a warning and dropped. With nothing pending, every answer is dropped
 * without a log line. The guard's wait, run to the end, gives a FlowResult holding either the
 * answer or a BrowserFlowError. Ending, timing out or destroying the guard frees the slot for the
 * next begin_flow.
 */
#include "browser_flow/browser_flow.hpp"

#include "oauth/random.hpp"
#include "support/log_capture.hpp"
#include "support/run_to_end.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace quillbird::browser_flow {
namespace {

using namespace std::chrono_literals;

using Flows = BrowserFlowState<std::string>;
using Guard = BrowserFlowGuard<std::string>;

// The exact captured text of a mismatch warning, compared whole against the log lines.
constexpr auto kMismatchLine =
    "[WARN][quillbird_desktop_lib::browser_flow] browser flow: CSRF token mismatch, dropping delivery";

class BrowserFlowTest : public ::testing::Test
{
protected:
    // Records a test failure if the slot is taken, so tests that expect a refusal call begin_flow
    // directly instead.
    Guard begin()
    {
        auto guard = begin_flow(flows);
        EXPECT_TRUE(guard.has_value());
        return std::move(*guard);
    }

    // The round trip is still pending and still answers to its own state.
    static void expect_still_pending(const std::shared_ptr<Flows>& flows, Guard& guard)
    {
        // The answer is delivered before the wait starts, so even a zero wait returns it.
        flows->deliver(guard.state(), "late but right");
        EXPECT_EQ(testing::run_to_end(guard.wait(0ms)), FlowResult<std::string>("late but right"));
    }

    // A fresh state object per test, so each test starts with nothing pending.
    std::shared_ptr<Flows> flows = std::make_shared<Flows>();
    testing::LogCapture log;
};

TEST_F(BrowserFlowTest, BeginHandsOutAFreshAlphanumericStateOf32Characters)
{
    auto first = begin();
    EXPECT_EQ(first.state().size(), 32U);
    // Every character must come from oauth::kAlphanumeric.
    EXPECT_EQ(first.state().find_first_not_of(oauth::kAlphanumeric), std::string::npos);
    // Waiting zero milliseconds with no answer ends the first round trip, which frees the slot so
    // the second begin succeeds.
    testing::run_to_end(first.wait(0ms));
    auto second = begin();
    EXPECT_NE(second.state(), first.state());
}

TEST_F(BrowserFlowTest, ASecondBeginWhilePendingIsRefusedAndLeavesTheFirstAlone)
{
    auto first = begin();

    const auto second = begin_flow(flows);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), BrowserFlowError::already_open());

    // The other kind of round trip has its own state object.
    const auto other = std::make_shared<Flows>();
    EXPECT_TRUE(begin_flow(other).has_value());

    expect_still_pending(flows, first);
}

TEST_F(BrowserFlowTest, TheAnswerWithTheMatchingStateReachesTheWaiter)
{
    auto guard = begin();
    flows->deliver(guard.state(), "code-1");
    EXPECT_EQ(testing::run_to_end(guard.wait(1s)), FlowResult<std::string>("code-1"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BrowserFlowTest, AnAnswerWithAnotherStateIsDroppedWithAWarnAndTheWaiterKeepsWaiting)
{
    struct Row
    {
        std::string name;
        std::string (*state_from)(const std::string& pending);
    };

    // Each row builds a near miss of the pending state, which shows that matching is exact: letter
    // case, length and trailing blanks all count.
    const std::vector<Row> rows = {
        {"letter case differs",
         [](const std::string& pending) {
             std::string other = pending;
             for (char& c : other) {
                 if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
                     c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) != 0 ? std::tolower(c)
                                                                                            : std::toupper(c));
                     break;
                 }
             }
             return other;
         }},
        {"one extra trailing character",
         [](const std::string& pending) {
             return pending + "x";
         }},
        {"trailing blank",
         [](const std::string& pending) {
             return pending + " ";
         }},
        {"one character short",
         [](const std::string& pending) {
             // The state has 32 characters, so this keeps the first 31.
             return pending.substr(0, pending.size() - 1);
         }},
        {"empty",
         [](const std::string&) {
             return std::string();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        auto guard = begin();

        // deliver and fail with the wrong state each log one warning, which is why two identical
        // lines are expected below.
        flows->deliver(row.state_from(guard.state()), "forged");
        flows->fail(row.state_from(guard.state()), "forged failure");

        EXPECT_EQ(log.lines(), (std::vector<std::string>{kMismatchLine, kMismatchLine}));
        expect_still_pending(flows, guard);
    }
}

TEST_F(BrowserFlowTest, AnswersWithNothingPendingAreDroppedSilently)
{
    // Even an empty state produces no warning, because nothing is pending to compare it with.
    flows->deliver("", "stray");
    flows->deliver("abc", "stray");
    flows->fail("abc", "stray");
    flows->cancel_by_state("abc");
    flows->cancel();
    EXPECT_TRUE(log.lines().empty());
    // None of these calls claimed the slot.
    EXPECT_TRUE(begin_flow(flows).has_value());
}

TEST_F(BrowserFlowTest, ASecondAnswerWithTheSameStateFindsNothingPending)
{
    auto guard = begin();
    const std::string state = guard.state();
    flows->deliver(state, "first");
    // The first delivery consumed the pending entry, so the second one finds nothing and is
    // dropped silently rather than warned about.
    flows->deliver(state, "second");
    EXPECT_EQ(testing::run_to_end(guard.wait(0ms)), FlowResult<std::string>("first"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BrowserFlowTest, EachEndingReachesTheWaiterAsItsError)
{
    struct Row
    {
        std::string name;
        void (*end)(Flows& flows, const std::string& state);
        BrowserFlowError expected;
    };

    const std::vector<Row> rows = {
        {"fail carries the message",
         [](Flows& flows, const std::string& state) { flows.fail(state, "You denied access."); },
         BrowserFlowError::failed("You denied access.")},
        {"cancel by state",
         [](Flows& flows, const std::string& state) { flows.cancel_by_state(state); },
         BrowserFlowError::canceled()},
        {"cancel whatever the state",
         [](Flows& flows, const std::string&) { flows.cancel(); },
         BrowserFlowError::canceled()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto guard = begin();
        row.end(*flows, guard.state());
        EXPECT_EQ(testing::run_to_end(guard.wait(1s)), FlowResult<std::string>(std::unexpected(row.expected)));
        // The slot is free again for the next round trip.
        EXPECT_TRUE(begin_flow(flows).has_value());
    }
}

TEST_F(BrowserFlowTest, CancelByAnotherStateLeavesTheRoundTripPending)
{
    auto guard = begin();
    // A cancel with a foreign state is treated like any mismatched answer: it is logged and
    // cancels nothing.
    flows->cancel_by_state("someone else's");
    EXPECT_TRUE(log.contains(kMismatchLine));
    expect_still_pending(flows, guard);
}

TEST_F(BrowserFlowTest, AnEarlierGuardNeverRemovesANewerRoundTrip)
{
    // Held in an optional so the first guard can be destroyed at a chosen moment, after the second
    // round trip has begun.
    auto first = std::make_optional(begin());
    flows->deliver(first->state(), "answer A");
    // A's waiter has its answer but is still busy; B begins meanwhile.
    auto second = begin();
    // Destroying A's guard must not clear B's pending round trip; a guard releases only its own
    // state.
    first.reset();
    expect_still_pending(flows, second);
}

TEST_F(BrowserFlowTest, ATimedOutRoundTripLeavesTheStateIdleAndALateAnswerIsDroppedSilently)
{
    auto guard = begin();
    const std::string old_state = guard.state();
    // Ten milliseconds pass with no answer, so the wait gives timed_out and the slot becomes idle.
    EXPECT_EQ(testing::run_to_end(guard.wait(10ms)),
              FlowResult<std::string>(std::unexpected(BrowserFlowError::timed_out())));

    // The old state is no longer pending, so this counts as an answer with nothing pending and
    // draws no mismatch warning.
    flows->deliver(old_state, "too late");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(begin_flow(flows).has_value());
}

TEST_F(BrowserFlowTest, AnAbandonedWaiterFreesTheSlot)
{
    {
        // The guard is destroyed without ever waiting, and that alone frees the slot.
        const auto abandoned = begin();
    }
    auto next = begin();
    expect_still_pending(flows, next);
}

TEST_F(BrowserFlowTest, AWaiterWakesOnAnAnswerFromAnotherThread)
{
    auto guard = begin();
    // The thread captures its own copy of the pointer and the state string, so it does not depend
    // on the fixture or the guard.
    std::thread deep_link([flows = flows, state = guard.state()] { flows->deliver(state, "from the browser"); });
    const auto answer = testing::run_to_end(guard.wait(30s));
    deep_link.join();
    EXPECT_EQ(answer, FlowResult<std::string>("from the browser"));
}

TEST_F(BrowserFlowTest, TheGuardKeepsTheStateAlive)
{
    auto guard = begin();
    const std::weak_ptr<Flows> watched = flows;
    // Only the guard still refers to the state object, so the weak pointer shows that the guard
    // keeps it alive.
    flows.reset();
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(testing::run_to_end(guard.wait(0ms)),
              FlowResult<std::string>(std::unexpected(BrowserFlowError::timed_out())));
}

}  // namespace
}  // namespace quillbird::browser_flow
