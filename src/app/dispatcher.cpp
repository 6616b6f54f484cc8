/*
 * Runs page commands by name and turns every result, failure or thrown exception into exactly one
 * resolve or reject on the caller's Responder. Args wraps the JSON argument object and turns
 * missing or mistyped keys into DispatchFailure texts that name the key and the command. dispatch
 * finds a command by name and then runs it in one of three ways: a waiting body as a coroutine, a
 * Sync body on the calling thread, and any other body on the runtime. Channels share the caller's
 * Responder, so a body can stream messages before its single answer.
 */
#include "app/dispatcher.hpp"

#include "ipc/messages.hpp"
#include "logging/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <variant>

namespace quillbird::app {

namespace {

constexpr std::string_view kDispatchTarget = "quillbird_desktop_lib";

// The boundary no exception crosses: a body that throws answers an error record instead.
Outcome run_guarded(const std::string& name,
                    const Body& body,
                    const AppHandle& app,
                    const nlohmann::json& args,
                    const std::shared_ptr<Responder>& responder)
{
    // Anything the body throws, a standard exception or not, is logged and answered with the
    // generic error instead of reaching the dispatcher.
    try {
        return body(app, Args(name, args, responder));
    } catch (...) {
        return answer_escaped(name, std::current_exception());
    }
}

// The same boundary for a body that may wait; its parameters are copies, kept for as long as it waits.
boost::asio::awaitable<void> answer_when_done(
    std::string name, WaitingBody body, AppHandle app, nlohmann::json args, std::shared_ptr<Responder> responder)
{
    std::exception_ptr escaped;
    // This null default is never sent when the body throws; the escaped answer replaces it.
    Outcome outcome = answer_null();
    try {
        const Args parsed(name, args, responder);
        outcome = co_await body(app, parsed);
    } catch (...) {
        escaped = std::current_exception();
    }
    // One answer is sent per call, after the wait ends, whether the body returned or threw.
    send_outcome(*responder, escaped ? answer_escaped(name, escaped) : outcome);
}

}  // namespace

Outcome answer_null()
{
    return Json(nullptr);
}

Outcome answer(Json value)
{
    return value;
}

Outcome answer_error(AppError error)
{
    return std::unexpected(std::variant<AppError, DispatchFailure>(std::move(error)));
}

Outcome answer_failure(DispatchFailure failure)
{
    return std::unexpected(std::variant<AppError, DispatchFailure>(std::move(failure)));
}

Outcome answer_escaped(std::string_view command, std::exception_ptr escaped)
{
    try {
        // Rethrowing recovers the exception's type so its what() text can be logged; the page only
        // ever sees the fixed message.
        std::rethrow_exception(std::move(escaped));
    } catch (const std::exception& failure) {
        logging::error(kDispatchTarget, "command {} failed: {}", command, failure.what());
    } catch (...) {
        logging::error(kDispatchTarget, "command {} failed", command);
    }
    return answer_error(AppError::state_message("Something went wrong. Please try again."));
}

Outcome answer_state_not_managed(std::string_view key, std::string_view command)
{
    // Example: key db on command save reads "state not managed for field `db` on command `save`.
    // You must call ...".
    return answer_failure(DispatchFailure{fmt::format(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command",
        key,
        command)});
}

void send_outcome(Responder& responder, const Outcome& outcome)
{
    // A value resolves; an AppError rejects with its JSON form; a DispatchFailure rejects with its
    // bare text as a JSON string.
    if (outcome) {
        responder.resolve(*outcome);
    } else if (const auto* error = std::get_if<AppError>(&outcome.error())) {
        responder.reject(error->to_json());
    } else {
        responder.reject(Json(std::get<DispatchFailure>(outcome.error()).text));
    }
}

std::string command_not_found_text(std::string_view name)
{
    return fmt::format("Command {} not found", name);
}

// The base Responder drops channel messages; only a responder that overrides this delivers them.
void Responder::send_channel(std::int64_t, const Json&) {}

Channel::Channel(std::shared_ptr<Responder> caller, std::int64_t id)
    : caller_(std::move(caller))
    , id_(id)
{}

void Channel::send(const Json& message) const
{
    // A Channel with no caller sends nothing.
    if (caller_) {
        caller_->send_channel(id_, message);
    }
}

Args::Args(std::string_view command, const nlohmann::json& object, std::shared_ptr<Responder> caller)
    : command_(command)
    , object_(object)
    , caller_(std::move(caller))
{}

std::expected<Channel, DispatchFailure> Args::channel(std::string_view key) const
{
    auto raw = value(key);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    // The ipc helper reads the channel id from the raw value; a value it cannot read is reported
    // against this key.
    auto id = ipc::channel_id_of(*raw);
    if (!id) {
        return std::unexpected(invalid(key, id.error()));
    }
    return Channel(caller_, *id);
}

DispatchFailure Args::invalid(std::string_view key, std::string_view why) const
{
    return {fmt::format("invalid args `{}` for command `{}`: {}", key, command_, why)};
}

std::expected<std::reference_wrapper<const nlohmann::json>, DispatchFailure> Args::value(std::string_view key) const
{
    // When the arguments are not an object, for example an array, every key lookup fails with a
    // type message.
    if (!object_.is_object()) {
        return std::unexpected(invalid(key, invalid_type_text(object_, "a map")));
    }
    const auto found = object_.find(key);
    if (found == object_.end()) {
        // Example: key id missing on command load reads "invalid args `id` for command `load`:
        // command load missing required key id".
        return std::unexpected(invalid(key, fmt::format("command {} missing required key {}", command_, key)));
    }
    return std::cref(*found);
}

std::expected<std::string, DispatchFailure> Args::string(std::string_view key) const
{
    auto raw = value(key);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    const nlohmann::json& text = *raw;
    if (!text.is_string()) {
        return std::unexpected(invalid(key, invalid_type_text(text, "a string")));
    }
    return text.get<std::string>();
}

std::expected<bool, DispatchFailure> Args::boolean(std::string_view key) const
{
    auto raw = value(key);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    const nlohmann::json& flag = *raw;
    if (!flag.is_boolean()) {
        return std::unexpected(invalid(key, invalid_type_text(flag, "a boolean")));
    }
    return flag.get<bool>();
}

std::expected<std::vector<std::string>, DispatchFailure> Args::strings(std::string_view key) const
{
    auto raw = value(key);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    const nlohmann::json& list = *raw;
    if (!list.is_array()) {
        return std::unexpected(invalid(key, invalid_type_text(list, "a sequence")));
    }
    std::vector<std::string> items;
    items.reserve(list.size());
    // The first item that is not a string fails the whole list; no partial list is returned.
    for (const auto& item : list) {
        if (!item.is_string()) {
            return std::unexpected(invalid(key, invalid_type_text(item, "a string")));
        }
        items.push_back(item.get<std::string>());
    }
    return items;
}

std::expected<std::optional<std::string>, DispatchFailure> Args::optional_string(std::string_view key) const
{
    if (!object_.is_object()) {
        return std::unexpected(invalid(key, invalid_type_text(object_, "a map")));
    }
    const auto found = object_.find(key);
    // Unlike value(), an absent key and JSON null both mean not given.
    if (found == object_.end() || found->is_null()) {
        return std::optional<std::string>();
    }
    if (!found->is_string()) {
        return std::unexpected(invalid(key, invalid_type_text(*found, "a string")));
    }
    return std::optional(found->get<std::string>());
}

Dispatcher::Dispatcher(std::vector<Command> commands, AppHandle app)
    : commands_(std::move(commands))
    , app_(app)
{}

bool Dispatcher::dispatch(std::string_view name, nlohmann::json args, std::shared_ptr<Responder> responder) const
{
    const auto command = std::find_if(
        commands_.begin(), commands_.end(), [name](const Command& candidate) { return candidate.name == name; });
    if (command == commands_.end()) {
        // false means no command matched; nothing is sent to the responder here.
        return false;
    }
    // A waiting body becomes a coroutine whatever the row's mode; the mode only chooses how a
    // plain body runs.
    if (const auto* waiting = std::get_if<WaitingBody>(&command->body)) {
        app_.runtime.spawn_waiting(
            answer_when_done(command->name, *waiting, app_, std::move(args), std::move(responder)));
        return true;
    }
    const auto& body = std::get<Body>(command->body);
    if (command->mode == Mode::Sync) {
        // A Sync body runs and answers before dispatch returns.
        send_outcome(*responder, run_guarded(command->name, body, app_, args, responder));
        return true;
    }
    app_.runtime.spawn(
        [name = command->name, body, app = app_, args = std::move(args), responder = std::move(responder)] {
            send_outcome(*responder, run_guarded(name, body, app, args, responder));
        });
    return true;
}

}  // namespace quillbird::app
