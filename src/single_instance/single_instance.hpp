// One running instance per user: a later launch hands its arguments and working folder to the running one over
// a per-user local channel and ends. One implementation per OS.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillbird::single_instance {

struct Launch
{
    std::vector<std::string> args;  // program path first
    std::string working_dir;
};

// Held by the running instance for its whole life.
class Instance
{
public:
    virtual ~Instance() = default;

    // Starts taking later launches; `on_launch` runs on a thread of the channel's own, one launch at a time.
    virtual void listen(std::function<void(Launch)> on_launch) = 0;
};

struct ForwardedToRunningInstance
{};

// The channel could not be set up: the program runs on its own, without taking later launches.
struct ChannelUnavailable
{
    std::string reason;
};

// Another instance runs but this launch did not reach it or was refused (an argument that is not UTF-8, a
// message over its size cap): the launch must end rather than run beside it.
struct HandOverFailed
{
    std::string reason;
};

using Claim = std::variant<std::unique_ptr<Instance>, ForwardedToRunningInstance, ChannelUnavailable, HandOverFailed>;

// Becomes the running instance, or forwards `launch` to the one already running. `channel_dir` is where the
// per-user channel lives (the user's runtime folder in production, a temp folder in tests). Arguments travel
// as UTF-8 text: a launch with any other argument is not forwarded.
Claim claim(std::string_view identifier, const std::filesystem::path& channel_dir, const Launch& launch);

// The user's private runtime folder for the channel.
std::filesystem::path default_channel_dir(std::string_view identifier);

}  // namespace quillbird::single_instance
