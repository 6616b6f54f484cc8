/*
 * Tests the order in which the page outbox delivers messages, using a fake main thread.
 * on_main_thread reads the main_thread flag, and run_on_main only queues the function in
 * scheduled. deliver records window and message pairs. run_scheduled then runs the queued turns,
 * so each test decides when a main-thread turn happens.
 */
#include "ipc/page_outbox.hpp"

#include <gtest/gtest.h>

namespace quillbird::ipc {
namespace {

using Deliveries = std::vector<std::pair<std::string, std::string>>;

class PageOutboxTest : public ::testing::Test
{
protected:
    void run_scheduled()
    {
        // Moving the list out first means a turn that schedules another adds it to a fresh list,
        // not the one being looped over. The clear is needed because a moved-from vector is valid
        // but unspecified.
        auto runs = std::move(scheduled);
        scheduled.clear();
        for (auto& run : runs) {
            run();
        }
    }

    bool main_thread = true;
    std::vector<std::function<void()>> scheduled;
    Deliveries delivered;
    PageOutbox outbox{{
        .on_main_thread = [this] { return main_thread; },
        .run_on_main = [this](std::function<void()> fn) { scheduled.push_back(std::move(fn)); },
        .deliver = [this](const std::string& window,
                          const std::string& message) { delivered.emplace_back(window, message); },
    }};
};

TEST_F(PageOutboxTest, AnAnswerOnTheMainThreadGoesOutAtOnceAfterWhatWasSentBeforeIt)
{
    // A synchronous command that emits an event and then answers: the answer must not overtake the event.
    outbox.send("main", "event");
    outbox.send("settings", "other window's event");
    // On the main thread this flushes what was queued for both windows before the answer.
    outbox.send_now_if_main("main", "answer");

    EXPECT_EQ(delivered, (Deliveries{{"main", "event"}, {"settings", "other window's event"}, {"main", "answer"}}));
    run_scheduled();
    // Any turn that send scheduled finds the box already empty.
    EXPECT_EQ(delivered.size(), 3u);  // nothing twice
}

TEST_F(PageOutboxTest, OffTheMainThreadEverythingWaitsForOneScheduledTurnAndKeepsItsOrder)
{
    main_thread = false;
    outbox.send_now_if_main("main", "answer 1");
    outbox.send("main", "event");
    outbox.send_now_if_main("main", "answer 2");

    EXPECT_TRUE(delivered.empty());
    // All three messages share one scheduled turn.
    EXPECT_EQ(scheduled.size(), 1u);
    run_scheduled();
    EXPECT_EQ(delivered, (Deliveries{{"main", "answer 1"}, {"main", "event"}, {"main", "answer 2"}}));

    // Once the box is empty, the next message schedules a turn of its own.
    outbox.send("main", "later");
    // The box emptied in the last turn, so this send must schedule a new one.
    ASSERT_EQ(scheduled.size(), 1u);
    run_scheduled();
    EXPECT_EQ(delivered.back(), (std::pair<std::string, std::string>{"main", "later"}));
}

}  // namespace
}  // namespace quillbird::ipc
