/*
 * Keeps one instance per user session on Windows with a named mutex and a named pipe. claim
 * creates Local\<identifier>, and the process that creates it becomes the running instance. Its
 * listen thread serves one pipe client at a time: it reads one message, answers one byte (1 taken,
 * 0 refused) and passes a decoded Launch to the callback. A later launch finds that the mutex
 * exists, waits up to five seconds for the pipe, writes its JSON message and needs the answer 1.
 */
#include "single_instance/single_instance.hpp"
#include "text/json_depth.hpp"
#include "text/windows_utf16.hpp"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <atomic>
#include <optional>
#include <thread>

namespace quillbird::single_instance {

namespace {

// One ReadFile takes at most this many bytes of a message; the pipe's input buffer is given the
// same size.
constexpr DWORD kMaxMessageBytes = 1024 * 1024;

// Per user and session: "Local\" objects and a pipe named after the user cannot be reached by other users.
std::wstring pipe_name(std::string_view identifier)
{
    // When GetUserNameW fails, the name ends at the dash, with no user part.
    wchar_t user[256];
    DWORD size = 256;
    if (!GetUserNameW(user, &size)) {
        user[0] = L'\0';
    }
    return L"\\\\.\\pipe\\" + text::widen(identifier) + L"-" + user;
}

// Only args must be an array; non-string elements are skipped, and a missing or non-string cwd
// leaves working_dir empty.
std::optional<Launch> decode_launch(const std::string& message)
{
    const auto parsed = text::parse_bounded_json(message);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const auto args = parsed->find("args");
    if (args == parsed->end() || !args->is_array()) {
        return std::nullopt;
    }
    Launch launch;
    for (const auto& arg : *args) {
        if (arg.is_string()) {
            launch.args.push_back(arg.get<std::string>());
        }
    }
    const auto cwd = parsed->find("cwd");
    if (cwd != parsed->end() && cwd->is_string()) {
        launch.working_dir = cwd->get<std::string>();
    }
    return launch;
}

class WindowsInstance final : public Instance
{
public:
    WindowsInstance(HANDLE mutex, std::wstring pipe)
        : mutex_(mutex)
        , pipe_(std::move(pipe))
    {}

    // stopping_ is set before the wake connection, so when ConnectNamedPipe returns the thread
    // skips the read, disconnects and leaves its loop; closing mutex_ then lets the next launch
    // create the mutex.
    ~WindowsInstance() override
    {
        stopping_ = true;
        // Wake a pending ConnectNamedPipe with a connection of our own.
        HANDLE wake = CreateFileW(pipe_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (wake != INVALID_HANDLE_VALUE) {
            CloseHandle(wake);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        CloseHandle(mutex_);
    }

    void listen(std::function<void(Launch)> on_launch) override
    {
        // The pipe allows a single instance, recreated after each client, so one client is served
        // fully before the next can connect.
        thread_ = std::thread([this, on_launch = std::move(on_launch)] {
            while (!stopping_) {
                HANDLE pipe =
                    CreateNamedPipeW(pipe_.c_str(),
                                     PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                     1,
                                     1,
                                     kMaxMessageBytes,
                                     0,
                                     nullptr);
                if (pipe == INVALID_HANDLE_VALUE) {
                    return;
                }
                // ERROR_PIPE_CONNECTED means a client connected between creation and the wait, and
                // it counts as connected.
                if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
                    std::string message(kMaxMessageBytes, '\0');
                    DWORD read = 0;
                    // In message mode one ReadFile takes one whole message; the buffer is then cut
                    // to the bytes read.
                    if (!stopping_ && ReadFile(pipe, message.data(), kMaxMessageBytes, &read, nullptr)) {
                        message.resize(read);
                        auto launch = decode_launch(message);
                        const char ack = launch ? 1 : 0;  // 0: refused
                        DWORD written = 0;
                        // The answer goes out before on_launch runs, so the sender does not wait
                        // for the callback.
                        WriteFile(pipe, &ack, 1, &written, nullptr);
                        if (launch) {
                            on_launch(std::move(*launch));
                        }
                    }
                }
                DisconnectNamedPipe(pipe);
                CloseHandle(pipe);
            }
        });
    }

private:
    HANDLE mutex_;
    std::wstring pipe_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

}  // namespace

std::filesystem::path default_channel_dir(std::string_view /*identifier*/)
{
    return {};  // named pipes live in their own namespace
}

Claim claim(std::string_view identifier, const std::filesystem::path& /*channel_dir*/, const Launch& launch)
{
    const std::wstring mutex_name = L"Local\\" + text::widen(identifier);
    // With bInitialOwner TRUE, the creator owns the new mutex; ERROR_ALREADY_EXISTS means another
    // process in the session made it, so this handle is closed and the launch is forwarded.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, mutex_name.c_str());
    if (mutex == nullptr) {
        return ChannelUnavailable{"CreateMutexW failed"};
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return std::make_unique<WindowsInstance>(mutex, pipe_name(identifier));
    }
    CloseHandle(mutex);
    const std::wstring pipe = pipe_name(identifier);
    // Waits up to 5000 ms for a free pipe instance, since the listener serves one client at a
    // time.
    if (!WaitNamedPipeW(pipe.c_str(), 5000)) {
        return HandOverFailed{"the running instance does not answer"};
    }
    HANDLE connection = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (connection == INVALID_HANDLE_VALUE) {
        return HandOverFailed{"the running instance does not answer"};
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(connection, &mode, nullptr, nullptr);
    const std::string message = nlohmann::json{{"args", launch.args}, {"cwd", launch.working_dir}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    DWORD written = 0;
    char ack = 0;
    DWORD read = 0;
    // Delivered only when the whole message was written and exactly one byte of value 1 came back.
    const bool delivered = WriteFile(connection, message.data(), static_cast<DWORD>(message.size()), &written, nullptr)
                           && ReadFile(connection, &ack, 1, &read, nullptr) && read == 1 && ack == 1;
    CloseHandle(connection);
    if (!delivered) {
        return HandOverFailed{"the running instance did not take the launch"};
    }
    return ForwardedToRunningInstance{};
}

}  // namespace quillbird::single_instance
