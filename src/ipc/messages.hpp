// The messages a page sends to the host, and the answers that go back.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::ipc {

// Larger messages are dropped unread.
inline constexpr std::size_t kMaxPageMessageBytes = 16 * 1024 * 1024;

struct PageCall
{
    std::int64_t id;
    std::string cmd;
    nlohmann::json args;  // always an object
};

// A message that is not a call the host can dispatch, and the id of its call when the message shows one: that
// call is still answered, so the page's promise settles.
struct RefusedCall
{
    std::string reason;
    std::optional<std::int64_t> id;
};

// {"id": integer, "cmd": string, "args": object (optional)}; anything else is refused with a reason for the log.
// The id of a message that does not parse as a whole is read from the text up to it.
std::expected<PageCall, RefusedCall> parse_page_call(std::string_view text);

std::string encode_resolve(std::int64_t id, const nlohmann::ordered_json& value);
std::string encode_reject(std::int64_t id, const nlohmann::ordered_json& reason);
std::string encode_channel_message(std::int64_t channel, std::uint64_t index, const nlohmann::ordered_json& message);

// A channel argument as the page serialises it: {"__quillbirdChannel": id}.
std::expected<std::int64_t, std::string> channel_id_of(const nlohmann::json& value);

}  // namespace quillbird::ipc
