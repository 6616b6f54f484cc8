// The one entry point of the application's own commands: matches the name exactly, extracts the arguments in
// the table's order, runs the body on the calling thread (sync) or the worker pool (async), answers once.
// A body that may wait is a coroutine on the worker pool and holds no worker while it waits.
#pragma once

#include "app/app_handle.hpp"
#include "app/json_text.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quillbird::app {

using Json = nlohmann::ordered_json;

// Answers one call. The dispatcher calls exactly one of the two, exactly once, from any thread.
class Responder
{
public:
    virtual ~Responder() = default;

    virtual void resolve(const Json& value) = 0;
    // An error record {kind, message}, or a plain string for a failed dispatch.
    virtual void reject(const Json& reason) = 0;
    // One message over a channel that the call passed as an argument, to the calling page; a channel's messages
    // arrive in the order sent, before or after the answer. Responders that serve no page drop it.
    virtual void send_channel(std::int64_t channel, const Json& message);
};

// A channel argument of a call. Copies share the caller; sending never fails (a page that is gone drops it).
class Channel
{
public:
    Channel(std::shared_ptr<Responder> caller, std::int64_t id);

    void send(const Json& message) const;

private:
    std::shared_ptr<Responder> caller_;
    std::int64_t id_;
};

// A failed dispatch: the plain text the caller receives.
struct DispatchFailure
{
    std::string text;
};

// What a body ends in: its JSON value, its error, or a failed argument.
using Outcome = std::expected<Json, std::variant<AppError, DispatchFailure>>;

Outcome answer_null();
Outcome answer(Json value);
Outcome answer_error(AppError error);
Outcome answer_failure(DispatchFailure failure);
// The answer to a command or handler that threw: the exception is logged, the caller gets a state error record.
Outcome answer_escaped(std::string_view command, std::exception_ptr escaped);
// The failed dispatch of a command whose injected state (`key`) the handle lacks: a wiring fault.
Outcome answer_state_not_managed(std::string_view key, std::string_view command);

// Resolves or rejects as the outcome says: error records as {kind, message}, failed dispatches as plain text.
void send_outcome(Responder& responder, const Outcome& outcome);

template <typename T>
Outcome answer_result(const Result<T>& result)
{
    if (!result) {
        return answer_error(result.error());
    }
    if constexpr (std::is_void_v<T>) {
        return answer_null();
    } else {
        return answer(Json(*result));
    }
}

// Reads a call's arguments by key, with the texts a failed extraction answers.
class Args
{
public:
    // `caller` answers the call and carries its channel messages; without one, channels drop what they are sent.
    Args(std::string_view command, const nlohmann::json& object, std::shared_ptr<Responder> caller = nullptr);

    std::expected<std::string, DispatchFailure> string(std::string_view key) const;
    std::expected<bool, DispatchFailure> boolean(std::string_view key) const;
    std::expected<std::vector<std::string>, DispatchFailure> strings(std::string_view key) const;
    // None when the key is absent or null.
    std::expected<std::optional<std::string>, DispatchFailure> optional_string(std::string_view key) const;
    // The raw value of a required key, for types that decode themselves; it lives as long as the arguments.
    std::expected<std::reference_wrapper<const nlohmann::json>, DispatchFailure> value(std::string_view key) const;
    // A channel the page created and passed under this key.
    std::expected<Channel, DispatchFailure> channel(std::string_view key) const;

    // "invalid args `{key}` for command `{command}`: {why}"
    DispatchFailure invalid(std::string_view key, std::string_view why) const;

private:
    std::string command_;
    const nlohmann::json& object_;
    std::shared_ptr<Responder> caller_;
};

enum class Mode
{
    Sync,
    Async,
};

using Body = std::function<Outcome(const AppHandle& app, const Args& args)>;
// A body that may wait for a back-off pause, a browser round trip or an opener's report; always asynchronous.
// The dispatcher awaits it at once, so it may keep its arguments by reference.
using WaitingBody = std::function<boost::asio::awaitable<Outcome>(const AppHandle& app, const Args& args)>;

struct Command
{
    std::string name;
    Mode mode;
    std::variant<Body, WaitingBody> body;
};

// A feature's body for one command. The command catalogue gives it its place in the table and its kind.
struct Handler
{
    std::string_view name;
    std::variant<Body, WaitingBody> body;
};

class Dispatcher
{
public:
    Dispatcher(std::vector<Command> commands, AppHandle app);

    // False when no command has exactly this name: the caller answers "Command {} not found".
    bool dispatch(std::string_view name, nlohmann::json args, std::shared_ptr<Responder> responder) const;

    const std::vector<Command>& commands() const { return commands_; }

private:
    std::vector<Command> commands_;
    AppHandle app_;
};

// "Command {} not found"
std::string command_not_found_text(std::string_view name);

}  // namespace quillbird::app
