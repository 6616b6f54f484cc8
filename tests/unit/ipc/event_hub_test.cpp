/*
 * Tests that the event hub delivers emitted events only to matching listeners, stops when asked,
 * and numbers channel messages per channel. The fixture's delivery callback parses each outgoing
 * text as JSON and records it with its target window. A mutex guards the record because
 * send_channel is called from several threads at once.
 */
#include "ipc/event_hub.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quillbird::ipc {
namespace {

struct Delivered
{
    std::string window;
    nlohmann::json message;
};

class EventHubTest : public ::testing::Test
{
protected:
    std::vector<Delivered> delivered;
    std::mutex mutex;
    // Every message the hub produces for a window comes through this callback, so the delivered
    // vector is the full outgoing traffic.
    EventHub hub{[this](const std::string& window, std::string text) {
        std::lock_guard lock(mutex);
        delivered.push_back({window, nlohmann::json::parse(text)});
    }};
};

TEST_F(EventHubTest, EmitReachesEveryListenerOfTheEventInEveryWindow)
{
    const auto main_id = hub.listen("main", "pdf-changed", 1);
    const auto settings_id = hub.listen("settings", "pdf-changed", 4);
    hub.listen("main", "session-expired", 2);

    hub.emit("pdf-changed", nullptr);

    // The session-expired listener does not match the emitted name, so only two deliveries happen.
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].window, "main");
    // The envelope carries the channel number given to listen and index 0, the first message on
    // that channel. The event name, listener id and payload are nested under "message".
    EXPECT_EQ(delivered[0].message,
              (nlohmann::json{{"channel", 1},
                              {"index", 0},
                              {"message", {{"event", "pdf-changed"}, {"id", main_id}, {"payload", nullptr}}}}));
    EXPECT_EQ(delivered[1].window, "settings");
    EXPECT_EQ(delivered[1].message["message"]["id"], settings_id);
}

TEST_F(EventHubTest, UnlistenAndClosedWindowsStopDelivery)
{
    const auto id = hub.listen("main", "pdf-changed", 1);
    hub.listen("settings", "pdf-changed", 1);
    hub.unlisten("main", id);
    // Forgetting a window drops its listeners just as unlisten drops a single one.
    hub.forget_window("settings");
    hub.emit("pdf-changed", nullptr);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(EventHubTest, ChannelMessagesAreNumberedInOrderPerChannel)
{
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([this] {
            for (int i = 0; i < 50; ++i) {
                hub.send_channel("main", 9, {{"n", i}});
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    hub.send_channel("main", 10, "other channel");
    // Four threads times 50 sends on channel 9 make 200, plus one on channel 10.
    ASSERT_EQ(delivered.size(), 201u);
    for (std::size_t i = 0; i < 200; ++i) {
        // Although four threads race, the test requires delivery order to match numbering with no
        // gaps.
        EXPECT_EQ(delivered[i].message["index"], i);  // delivered in index order, no gaps
    }
    // Channel 10 keeps its own count, starting at zero.
    EXPECT_EQ(delivered[200].message["index"], 0);
}

}  // namespace
}  // namespace quillbird::ipc
