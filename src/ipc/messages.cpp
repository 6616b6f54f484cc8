#include "ipc/messages.hpp"

#include "text/json_depth.hpp"

namespace quillbird::ipc {

std::expected<PageCall, std::string> parse_page_call(std::string_view text)
{
    if (text.size() > kMaxPageMessageBytes) {
        return std::unexpected(std::string("message too large"));
    }
    auto message = text::parse_bounded_json(text);
    if (!message) {
        return std::unexpected("message refused: " + message.error());
    }
    if (!message->is_object()) {
        return std::unexpected(std::string("message is not a JSON object"));
    }
    const auto id = message->find("id");
    const auto cmd = message->find("cmd");
    if (id == message->end() || !id->is_number_integer() || cmd == message->end() || !cmd->is_string()) {
        return std::unexpected(std::string("message lacks an integer id or a command name"));
    }
    const auto args = message->find("args");
    if (args != message->end() && !args->is_object() && !args->is_null()) {
        return std::unexpected(std::string("arguments are not an object"));
    }
    return PageCall{
        .id = id->get<std::int64_t>(),
        .cmd = cmd->get<std::string>(),
        .args = (args == message->end() || args->is_null()) ? nlohmann::json::object() : std::move(*args),
    };
}

namespace {

// Text from outside may hold invalid UTF-8: it is replaced, never passed through.
std::string encode(const nlohmann::ordered_json& message)
{
    return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string encode_resolve(std::int64_t id, const nlohmann::ordered_json& value)
{
    return encode({{"id", id}, {"ok", true}, {"value", value}});
}

std::string encode_reject(std::int64_t id, const nlohmann::ordered_json& reason)
{
    return encode({{"id", id}, {"ok", false}, {"error", reason}});
}

std::string encode_channel_message(std::int64_t channel, std::uint64_t index, const nlohmann::ordered_json& message)
{
    return encode({{"channel", channel}, {"index", index}, {"message", message}});
}

std::expected<std::int64_t, std::string> channel_id_of(const nlohmann::json& value)
{
    if (value.is_object()) {
        const auto id = value.find("__quillbirdChannel");
        if (id != value.end() && id->is_number_integer()) {
            return id->get<std::int64_t>();
        }
    }
    return std::unexpected(std::string("expected a channel"));
}

}  // namespace quillbird::ipc
