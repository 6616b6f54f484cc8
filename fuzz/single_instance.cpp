// A message on the single-instance channel, as any process of the user's can send it: framed and sent over the
// real socket to a running instance, which hands a launch it decodes to the program's own second-launch path.
#include "single_instance/single_instance.hpp"

#include "app/second_launch.hpp"
#include "fuzz_app.hpp"
#include "harness.hpp"
#include "support/temp_dir.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>

using namespace quillbird;

namespace {

constexpr std::string_view kIdentifier = "fuzz";

struct RunningInstance
{
    RunningInstance()
    {
        auto claimed = single_instance::claim(kIdentifier, folder.path() / "channel", {{"quillbird-desktop"}, "/"});
        auto* const held = std::get_if<std::unique_ptr<single_instance::Instance>>(&claimed);
        fuzz::require(held != nullptr && *held != nullptr, "the harness holds the channel");
        instance = std::move(*held);
        instance->listen([this](single_instance::Launch launch) {
            app::on_second_instance(app.handle(), app.deep_links(), launch.args, launch.working_dir);
        });
    }

    std::string socket_path() const { return (folder.path() / "channel" / kIdentifier).string() + ".sock"; }

    fuzz::FuzzApp app;
    testing::TempDir folder;
    std::unique_ptr<single_instance::Instance> instance;
};

// Sends one framed message and waits until the instance closes the connection, which it does once it has
// handled the message: a fault the message causes is then charged to it.
void send_and_wait(const std::string& socket_path, std::string_view message)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fuzz::require(fd >= 0, "a socket opens");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    fuzz::require(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0,
                  "the running instance takes connections");
    const auto size = static_cast<std::uint32_t>(message.size());
    std::string frame{static_cast<char>(size >> 24),
                      static_cast<char>(size >> 16),
                      static_cast<char>(size >> 8),
                      static_cast<char>(size)};
    frame.append(message);
    ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    std::array<char, 16> reply{};
    while (::recv(fd, reply.data(), reply.size(), 0) > 0) {
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RunningInstance running;
    send_and_wait(running.socket_path(), fuzz::text_of(data, size));
    return 0;
}
