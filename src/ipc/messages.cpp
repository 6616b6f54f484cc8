#include "ipc/messages.hpp"

namespace quillbird::ipc {

std::expected<PageCall, std::string> parse_page_call(std::string_view text)
{
    if (text.size() > kMaxPageMessageBytes) {
        return std::unexpected(std::string("message too large"));
    }
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) {
        return std::unexpected(std::string("message is not a JSON object"));
    }
    const auto id = message.find("id");
    const auto cmd = message.find("cmd");
    if (id == message.end() || !id->is_number_integer() || cmd == message.end() || !cmd->is_string()) {
        return std::unexpected(std::string("message lacks an integer id or a command name"));
    }
    auto args = message.find("args");
    if (args != message.end() && !args->is_object() && !args->is_null()) {
        return std::unexpected(std::string("arguments are not an object"));
    }
    return PageCall{
        .id = id->get<std::int64_t>(),
        .cmd = std::move(cmd->get_ref<std::string&>()),
        .args = (args == message.end() || args->is_null()) ? nlohmann::json::object() : std::move(*args),
    };
}

namespace {

// Text from outside may hold invalid UTF-8: it is replaced, never passed through.
std::string encode(const nlohmann::ordered_json& message)
{
    return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Written around the payload's text, so the payload is not copied into a new document first.
std::string encode_answer(std::int64_t id, std::string_view outcome, const nlohmann::ordered_json& payload)
{
    std::string text = "{\"id\":" + std::to_string(id) + ",";
    text += outcome;
    text += encode(payload);
    text += '}';
    return text;
}

}  // namespace

std::string encode_resolve(std::int64_t id, const nlohmann::ordered_json& value)
{
    return encode_answer(id, R"("ok":true,"value":)", value);
}

std::string encode_reject(std::int64_t id, const nlohmann::ordered_json& reason)
{
    return encode_answer(id, R"("ok":false,"error":)", reason);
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
