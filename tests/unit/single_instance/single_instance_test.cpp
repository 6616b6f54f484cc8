#include "single_instance/single_instance.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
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
        arrived_.notify_all();
    }

    std::vector<Launch> wait_for(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return launches_.size() >= count; });
        return launches_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Launch> launches_;
};

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override { ::chmod(dir.path().c_str(), 0700); }

    testing::TempDir dir;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheRunningInstance)
{
    auto first = claim("app.test", dir.path(), {{"app"}, "/"});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Instance>>(first));
    Inbox inbox;
    std::get<std::unique_ptr<Instance>>(first)->listen([&inbox](Launch launch) { inbox.take(std::move(launch)); });

    const Launch second{{"app", "form \"1\".pdf", "quillbird://callback?code=x"}, "/home/u/docs"};
    EXPECT_TRUE(std::holds_alternative<ForwardedToRunningInstance>(claim("app.test", dir.path(), second)));
    EXPECT_TRUE(std::holds_alternative<ForwardedToRunningInstance>(claim("app.test", dir.path(), {{"app"}, "/"})));

    const auto received = inbox.wait_for(2);
    EXPECT_EQ(received[0].args, second.args);
    EXPECT_EQ(received[0].working_dir, "/home/u/docs");
    EXPECT_EQ(received[1].args, std::vector<std::string>{"app"});
}

TEST_F(SingleInstanceTest, TheNextStartAfterTheInstanceEndedRunsOnItsOwn)
{
    {
        auto first = claim("app.test", dir.path(), {{"app"}, "/"});
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Instance>>(first));
    }
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Instance>>(claim("app.test", dir.path(), {{"app"}, "/"})));
}

TEST_F(SingleInstanceTest, RefusesAChannelFolderOthersCouldWriteInto)
{
    ::chmod(dir.path().c_str(), 0777);
    EXPECT_TRUE(std::holds_alternative<ChannelUnavailable>(claim("app.test", dir.path(), {{"app"}, "/"})));
}

}  // namespace
}  // namespace quillbird::single_instance
