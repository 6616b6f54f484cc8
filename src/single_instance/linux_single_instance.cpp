/*
 * Keeps one instance per user on Linux with a lock file and a Unix socket in a private folder.
 * claim tries a non-blocking exclusive flock on <identifier>.lock. The holder binds
 * <identifier>.sock and, once listen is called, a thread accepts same-user connections and passes
 * each decoded Launch to the callback. A later launch fails the flock, connects to the socket for
 * up to five seconds, sends a length-prefixed JSON message and waits for a one-byte answer.
 * LinuxInstance holds the lock until it is destroyed, which also stops the thread and unlinks the
 * socket.
 */
#include "config/endpoints.hpp"
#include "single_instance/single_instance.hpp"
#include "text/json_depth.hpp"
#include "text/utf8.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace quillbird::single_instance {

namespace {

// Largest body the listener accepts; a larger announced length is refused before anything is
// allocated.
constexpr std::size_t kMaxMessageBytes = 1024 * 1024;
constexpr auto kConnectPatience = std::chrono::seconds(5);

// Owns one descriptor and closes it on reset or destruction, with -1 meaning none; a move leaves
// the source at -1, so each descriptor is closed once.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {}

    ~Fd() { reset(); }

    Fd(Fd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {}

    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }

    explicit operator bool() const { return fd_ >= 0; }

    void reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

std::string system_error_text()
{
    return std::strerror(errno);
}

// sun_path needs room for the closing NUL, so a path of sizeof(sun_path) bytes is refused; the
// memcpy copies size + 1 bytes to include it.
bool fill_address(const std::filesystem::path& socket_path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path.string();
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The folder must be ours alone: a folder another user could write into could hand us their socket.
bool folder_is_private(const std::filesystem::path& dir)
{
    // lstat does not follow links, so a symlink to a directory fails S_ISDIR; mode & 077 must be
    // zero, so 0700 passes and 0750 fails.
    struct stat info = {};
    return ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
           && (info.st_mode & 077) == 0;
}

// Loops because send may take fewer bytes than asked; MSG_NOSIGNAL makes a closed peer an error
// return instead of SIGPIPE, and any result of zero or less, a timeout included, gives false.
bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool read_all(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::string encode(const Launch& launch)
{
    const nlohmann::json message = {{"args", launch.args}, {"cwd", launch.working_dir}};
    // The replace handler swaps invalid UTF-8 bytes for U+FFFD instead of throwing;
    // forward_to_running_instance rejects non-UTF-8 input before this runs.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Launch> decode(const std::string& text)
{
    const auto message = text::parse_bounded_json(text);
    if (!message || !message->is_object()) {
        return std::nullopt;
    }
    const auto args = message->find("args");
    const auto cwd = message->find("cwd");
    // Both keys are required, and any non-string element in args rejects the whole message instead
    // of being skipped.
    if (args == message->end() || !args->is_array() || cwd == message->end() || !cwd->is_string()) {
        return std::nullopt;
    }
    Launch launch;
    for (const auto& arg : *args) {
        if (!arg.is_string()) {
            return std::nullopt;
        }
        launch.args.push_back(arg.get<std::string>());
    }
    launch.working_dir = cwd->get<std::string>();
    return launch;
}

// A 4-byte big-endian length, the message, then one byte back: kTaken once the running instance has it,
// kRefused when it will not take it.
constexpr char kTaken = 1;
constexpr char kRefused = 0;

bool send_launch(int fd, const Launch& launch)
{
    const std::string message = encode(launch);
    const auto size = static_cast<std::uint32_t>(message.size());
    const char header[4] = {static_cast<char>(size >> 24),
                            static_cast<char>(size >> 16),
                            static_cast<char>(size >> 8),
                            static_cast<char>(size)};
    char ack = kRefused;
    return write_all(fd, header, 4) && write_all(fd, message.data(), message.size()) && read_all(fd, &ack, 1)
           && ack == kTaken;
}

std::optional<Launch> receive_launch(int fd)
{
    unsigned char header[4];
    if (!read_all(fd, reinterpret_cast<char*>(header), 4)) {
        return std::nullopt;
    }
    // Reassembles the big-endian length from unsigned bytes: 00 10 00 01 gives 1048577, one over
    // kMaxMessageBytes, so it is refused.
    const std::size_t size = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16)
                             | (std::size_t{header[2]} << 8) | std::size_t{header[3]};
    if (size > kMaxMessageBytes) {
        write_all(fd, &kRefused, 1);
        return std::nullopt;
    }
    std::string message(size, '\0');
    if (!read_all(fd, message.data(), size)) {
        return std::nullopt;
    }
    auto launch = decode(message);
    // The sender counts the launch as delivered only when it reads kTaken, which goes out only for
    // a message that decodes.
    write_all(fd, launch ? &kTaken : &kRefused, 1);
    return launch;
}

bool peer_is_this_user(int fd)
{
    ucred credentials = {};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

// Every send and receive on a connection gives up after two seconds, so a stalled peer cannot
// block the listener thread or the sender.
void bound_waits(int fd)
{
    const timeval patience{.tv_sec = 2, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof(patience));
}

class LinuxInstance final : public Instance
{
public:
    // The pipe lets the destructor wake the accept loop; if pipe2 fails both ends stay -1, and
    // poll ignores a negative descriptor.
    LinuxInstance(Fd lock, Fd listener, std::filesystem::path socket_path)
        : lock_(std::move(lock))
        , listener_(std::move(listener))
        , socket_path_(std::move(socket_path))
    {
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC) == 0) {
            wake_read_ = Fd(wake[0]);
            wake_write_ = Fd(wake[1]);
        }
    }

    // The byte written to the wake pipe makes poll return so the thread can be joined before the
    // socket is unlinked; lock_ closes after this body, releasing the flock for the next launch.
    ~LinuxInstance() override
    {
        if (wake_write_) {
            const char stop = 0;
            [[maybe_unused]] const auto ignored = ::write(wake_write_.get(), &stop, 1);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        ::unlink(socket_path_.c_str());
    }

    void listen(std::function<void(Launch)> on_launch) override
    {
        thread_ = std::thread([this, on_launch = std::move(on_launch)] { accept_launches(on_launch); });
    }

private:
    void accept_launches(const std::function<void(Launch)>& on_launch)
    {
        pollfd watched[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
        // poll waits with no timeout; an interrupted poll loops again, and any other poll error
        // ends the thread.
        while (::poll(watched, 2, -1) >= 0 || errno == EINTR) {
            if ((watched[1].revents & POLLIN) != 0) {
                return;
            }
            if ((watched[0].revents & POLLIN) == 0) {
                continue;
            }
            Fd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection || !peer_is_this_user(connection.get())) {
                continue;
            }
            bound_waits(connection.get());
            // Launches are handled one at a time on this thread; a message that fails to arrive or
            // decode produces no call.
            if (auto launch = receive_launch(connection.get())) {
                on_launch(std::move(*launch));
            }
        }
    }

    Fd lock_;
    Fd listener_;
    Fd wake_read_;
    Fd wake_write_;
    std::filesystem::path socket_path_;
    std::thread thread_;
};

// Runs only while the flock is held; the returned instance takes over the lock, so later claims
// keep failing flock.
Claim become_running_instance(Fd lock, const std::filesystem::path& socket_path)
{
    sockaddr_un address;
    if (!fill_address(socket_path, address)) {
        return ChannelUnavailable{"the channel path is too long"};
    }
    ::unlink(socket_path.c_str());  // left by an instance that ended without cleaning up; we hold the lock
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listener.get(), 8) != 0) {
        return ChannelUnavailable{system_error_text()};
    }
    return std::make_unique<LinuxInstance>(std::move(lock), std::move(listener), socket_path);
}

Claim forward_to_running_instance(const std::filesystem::path& socket_path, const Launch& launch)
{
    // Checks each argument and the working folder before connecting, so a bad value is reported by
    // its index and nothing is sent.
    for (std::size_t index = 0; index < launch.args.size(); ++index) {
        if (!text::is_utf8(launch.args[index])) {
            return HandOverFailed{"argument " + std::to_string(index) + " is not UTF-8"};
        }
    }
    if (!text::is_utf8(launch.working_dir)) {
        return HandOverFailed{"the working folder is not UTF-8"};
    }
    sockaddr_un address;
    if (!fill_address(socket_path, address)) {
        return HandOverFailed{"the channel path is too long"};
    }
    // The running instance may still be starting: give it a moment to open its channel.
    const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
    // Retries the connect every 50 ms until kConnectPatience runs out, about 100 tries; once
    // connected there is no retry, and a refused or broken exchange fails at once.
    while (true) {
        Fd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (connection && ::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            bound_waits(connection.get());
            if (send_launch(connection.get(), launch)) {
                return ForwardedToRunningInstance{};
            }
            return HandOverFailed{"the running instance did not take the launch"};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return HandOverFailed{"the running instance cannot be reached: " + system_error_text()};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

std::filesystem::path default_channel_dir(std::string_view identifier)
{
    // The runtime folder is used only when it is a private directory of this user; otherwise a
    // per-uid temp folder, e.g. <temp>/<identifier>-1000 for uid 1000.
    if (const auto runtime = config::read_env("XDG_RUNTIME_DIR"); runtime && folder_is_private(*runtime)) {
        return *runtime;
    }
    return std::filesystem::temp_directory_path() / (std::string(identifier) + "-" + std::to_string(::getuid()));
}

Claim claim(std::string_view identifier, const std::filesystem::path& channel_dir, const Launch& launch)
{
    ::mkdir(channel_dir.c_str(), 0700);
    if (!folder_is_private(channel_dir)) {
        return ChannelUnavailable{"the channel folder " + channel_dir.string() + " is not private"};
    }
    const auto base = channel_dir / std::string(identifier);
    // O_NOFOLLOW refuses a symlink in place of the lock file.
    Fd lock(::open((base.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) {
        return ChannelUnavailable{system_error_text()};
    }
    const auto socket_path = base.string() + ".sock";
    // Success makes this process the running instance; EWOULDBLOCK means another process holds the
    // lock, so the launch is forwarded; any other error gives ChannelUnavailable.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
        return become_running_instance(std::move(lock), socket_path);
    }
    if (errno != EWOULDBLOCK) {
        return ChannelUnavailable{system_error_text()};
    }
    return forward_to_running_instance(socket_path, launch);
}

}  // namespace quillbird::single_instance
