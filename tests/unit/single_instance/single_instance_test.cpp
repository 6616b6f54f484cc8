/*
 * Tests that the first claim of a channel name in a folder becomes the running instance, and that
 * later claims hand their launch to it over a local socket. Inbox collects the launches that the
 * listen callback delivers on whatever thread calls it. Its wait_for blocks until a given count
 * has arrived, so the tests need no sleeps. send_raw speaks the socket framing directly, which
 * lets a test send a message that a normal claim never would. Each test then checks that the
 * instance still takes the next ordinary launch.
 */
#include "single_instance/single_instance.hpp"

#include "support/deep_json.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace quillbird::single_instance {
namespace {

class Inbox
{
public:
    void take(Launch launch)
    {
        std::lock_guard lock(mutex_);
        launches_.push_back(std::move(launch));
        // Notifying while the lock is held wakes any wait_for, which then rechecks the count.
        arrived_.notify_all();
    }

    std::vector<Launch> wait_for(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and launches that arrived before the wait began.
        arrived_.wait(lock, [&] { return launches_.size() >= count; });
        // Returns a copy of every launch so far, which can be more than count.
        return launches_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Launch> launches_;
};

// Sends one framed message as any local program could, and returns the byte the instance answered, if any.
std::optional<char> send_raw(const std::filesystem::path& socket_path, const std::string& message)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address was zero-filled and one byte is held back, so an overlong path is cut short but
    // stays terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
    std::optional<char> answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const auto size = static_cast<std::uint32_t>(message.size());
        // The header is the payload length, most significant byte first: a 300-byte message gives
        // 0, 0, 1, 44.
        const char header[4] = {static_cast<char>(size >> 24),
                                static_cast<char>(size >> 16),
                                static_cast<char>(size >> 8),
                                static_cast<char>(size)};
        char ack = 0;
        // MSG_NOSIGNAL keeps a peer that closed early from raising SIGPIPE in the test process.
        // MSG_WAITALL waits for the one answer byte. A short send or a missing answer leaves the
        // result empty.
        if (::send(fd, header, 4, MSG_NOSIGNAL) == 4
            && ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size())
            && ::recv(fd, &ack, 1, MSG_WAITALL) == 1) {
            answer = ack;
        }
    }
    ::close(fd);
    return answer;
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    // Narrows the folder to its owner, because claim refuses a folder that others can write into
    // (see the last test).
    void SetUp() override { ::chmod(dir.path().c_str(), 0700); }

    testing::TempDir dir;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheRunningInstance)
{
    auto first = claim("app.test", dir.path(), {{"app"}, "/"});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Instance>>(first));
    Inbox inbox;
    std::get<std::unique_ptr<Instance>>(first)->listen([&inbox](Launch launch) { inbox.take(std::move(launch)); });

    // Quotes, spaces and a URL check that arguments travel unaltered.
    const Launch second{{"app", "form \"1\".pdf", "quillbird://callback?code=x"}, "/home/u/docs"};
    EXPECT_TRUE(std::holds_alternative<ForwardedToRunningInstance>(claim("app.test", dir.path(), second)));
    // A second forward shows that the listener serves more than one connection.
    EXPECT_TRUE(std::holds_alternative<ForwardedToRunningInstance>(claim("app.test", dir.path(), {{"app"}, "/"})));

    // Indexing assumes the launches arrive in the order they were forwarded.
    const auto received = inbox.wait_for(2);
    EXPECT_EQ(received[0].args, second.args);
    EXPECT_EQ(received[0].working_dir, "/home/u/docs");
    EXPECT_EQ(received[1].args, std::vector<std::string>{"app"});
}

TEST_F(SingleInstanceTest, AMessageNestedTooDeeplyIsRefusedAndTheInstanceGoesOn)
{
    auto first = claim("app.test", dir.path(), {{"app"}, "/"});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Instance>>(first));
    Inbox inbox;
    std::get<std::unique_ptr<Instance>>(first)->listen([&inbox](Launch launch) { inbox.take(std::move(launch)); });

    // The cwd value is nested arrays deeper than kStackBreakingDepth, which the instance must
    // refuse without parsing it recursively.
    const std::string deep = R"({"args":["app"],"cwd":)" + testing::nested_arrays(testing::kStackBreakingDepth) + "}";
    // The answer byte is ignored; the test only checks that the instance still serves the next
    // claim.
    send_raw(dir.path() / "app.test.sock", deep);

    EXPECT_TRUE(std::holds_alternative<ForwardedToRunningInstance>(claim("app.test", dir.path(), {{"app", "x"}, "/"})));
    EXPECT_EQ(inbox.wait_for(1).front().args, (std::vector<std::string>{"app", "x"}));
}

TEST_F(SingleInstanceTest, ALaunchTheRunningInstanceCannotTakeFailsAndTheInstanceGoesOn)
{
    auto first = claim("app.test", dir.path(), {{"app"}, "/"});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Instance>>(first));
    Inbox inbox;
    std::get<std::unique_ptr<Instance>>(first)->listen([&inbox](Launch launch) { inbox.take(std::move(launch)); });

    // Two rows carry bytes that are not UTF-8, and one carries an argument of 2 MiB. Each claim
    // must report HandOverFailed.
    const std::vector<std::pair<std::string, Launch>> refused = {
        {"argument not UTF-8", {{"app", "caf\xe9.pdf"}, "/"}},
        {"working folder not UTF-8", {{"app", "form.pdf"}, "/home/caf\xe9"}},
        {"over the size cap", {{"app", std::string(2 * 1024 * 1024, 'a')}, "/"}},
    };
    for (const auto& [name, launch] : refused) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::holds_alternative<HandOverFailed>(claim("app.test", dir.path(), launch)));
    }

    // Since the first launch delivered is this one, none of the refused launches reached the
    // callback.
    EXPECT_TRUE(std::holds_alternative<ForwardedToRunningInstance>(claim("app.test", dir.path(), {{"app", "x"}, "/"})));
    EXPECT_EQ(inbox.wait_for(1).front().args, (std::vector<std::string>{"app", "x"}));
}

TEST_F(SingleInstanceTest, TheNextStartAfterTheInstanceEndedRunsOnItsOwn)
{
    {
        // The Instance is destroyed at the end of this scope, and that must free the channel for
        // the next claim.
        auto first = claim("app.test", dir.path(), {{"app"}, "/"});
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Instance>>(first));
    }
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Instance>>(claim("app.test", dir.path(), {{"app"}, "/"})));
}

TEST_F(SingleInstanceTest, RefusesAChannelFolderOthersCouldWriteInto)
{
    ::chmod(dir.path().c_str(), 0777);
    // With 0777 anyone can write into the folder.
    EXPECT_TRUE(std::holds_alternative<ChannelUnavailable>(claim("app.test", dir.path(), {{"app"}, "/"})));
}

}  // namespace
}  // namespace quillbird::single_instance
