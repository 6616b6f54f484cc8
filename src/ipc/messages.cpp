/*
 * Parses page calls and encodes answers and channel messages. parse_page_call checks the size and
 * parses with bounds. It refuses anything that is not an object with a safe integer id, a string
 * cmd, and args that are an object or null. When the text is too large or does not parse,
 * CallIdFinder reads a top-level id in a SAX pass so the refusal can still name the call. Encoding
 * walks the JSON itself, writing strings in runs of unescaped bytes, and falls back to dump for
 * scalars and for text that is not valid UTF-8.
 */
#include "ipc/messages.hpp"

#include "text/json_depth.hpp"
#include "text/utf8.hpp"

#include <fmt/format.h>

namespace quillbird::ipc {

namespace {

// A page's numbers are doubles: past 2^53 - 1 an id could stand for more than one call.
constexpr std::int64_t kMaxSafeId = (std::int64_t{1} << 53) - 1;

// The range is symmetric: 9007199254740991 is inside it and 9007199254740992 is outside.
bool is_safe_id(std::int64_t id)
{
    return id >= -kMaxSafeId && id <= kMaxSafeId;
}

// The id of a call: an integer the page can hold exactly.
std::optional<std::int64_t> call_id_of(const nlohmann::json& value)
{
    // Unsigned values are checked before the cast, so a value above INT64_MAX cannot wrap into
    // range.
    if (value.is_number_unsigned()) {
        const auto id = value.get<std::uint64_t>();
        return id <= static_cast<std::uint64_t>(kMaxSafeId) ? std::optional(static_cast<std::int64_t>(id))
                                                            : std::nullopt;
    }
    // A float such as 1.0 is not an integer here and gives nullopt.
    if (value.is_number_integer() && is_safe_id(value.get<std::int64_t>())) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

// Reads the value of a top-level "id" member as far as the text parses, and stops there.
class CallIdFinder
{
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    bool null() { return other_value(); }

    bool boolean(bool) { return other_value(); }

    bool number_integer(number_integer_t value) { return is_safe_id(value) ? integer(value) : other_value(); }

    bool number_unsigned(number_unsigned_t value)
    {
        return value <= static_cast<number_unsigned_t>(kMaxSafeId) ? integer(static_cast<std::int64_t>(value))
                                                                   : other_value();
    }

    bool number_float(number_float_t, const string_t&) { return other_value(); }

    bool string(string_t&) { return other_value(); }

    bool binary(binary_t&) { return other_value(); }

    bool start_object(std::size_t) { return open(); }

    bool start_array(std::size_t) { return open(); }

    bool end_object() { return close(); }

    bool end_array() { return close(); }

    // Only a key at depth 1 named id marks the next value. Every key resets the flag, so an id in
    // a nested object is ignored.
    bool key(string_t& name)
    {
        id_is_next_ = depth_ == 1 && name == "id";
        return true;
    }

    // Returning false ends the parse, and any id already found stays.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::optional<std::int64_t> id() const { return id_; }

private:
    bool integer(std::int64_t value)
    {
        if (id_is_next_) {
            id_ = value;
            // Returning false stops the SAX parse as soon as the id is found, so nothing later in
            // the text is read.
            return false;
        }
        return true;
    }

    // Once the id turns out not to be an integer, nothing further can be learnt.
    bool other_value() { return !id_is_next_; }

    bool open()
    {
        // An object or array as the id's value also stops the parse, through other_value.
        ++depth_;
        return other_value();
    }

    bool close()
    {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    bool id_is_next_ = false;
    std::optional<std::int64_t> id_;
};

std::optional<std::int64_t> call_id_in(std::string_view text)
{
    CallIdFinder finder;
    // The result of sax_parse is ignored. Only the finder's state counts, whether the parse
    // stopped early, failed or ran to the end.
    nlohmann::json::sax_parse(text, &finder);
    return finder.id();
}

std::unexpected<RefusedCall> refused(std::string reason, std::optional<std::int64_t> id)
{
    return std::unexpected(RefusedCall{.reason = std::move(reason), .id = id});
}

}  // namespace

std::expected<PageCall, RefusedCall> parse_page_call(std::string_view text)
{
    if (text.size() > kMaxPageMessageBytes) {
        // Only the first kMaxPageMessageBytes bytes are scanned. The cut-off tail ends as a parse
        // error, and the finder keeps any id it read before that.
        return refused("message too large", call_id_in(text.substr(0, kMaxPageMessageBytes)));
    }
    auto message = text::parse_bounded_json(text);
    if (!message) {
        // The id comes from the raw text, so a truncated {"id":7,"cmd": is refused with id 7.
        return refused(std::move(message.error()), call_id_in(text));
    }
    if (!message->is_object()) {
        return refused("message is not a JSON object", std::nullopt);
    }
    const auto id = message->find("id");
    const auto call_id = id == message->end() ? std::nullopt : call_id_of(*id);
    if (!call_id) {
        // This refusal carries no id, so there is no call to answer.
        return refused("message lacks an integer id within the safe range", std::nullopt);
    }
    const auto cmd = message->find("cmd");
    if (cmd == message->end() || !cmd->is_string()) {
        return refused("message lacks a command name", *call_id);
    }
    const auto args = message->find("args");
    // A null args counts as no args. Arrays and scalars are refused with the id, so the page's
    // promise still settles.
    if (args != message->end() && !args->is_object() && !args->is_null()) {
        return refused("arguments are not an object", *call_id);
    }
    return PageCall{
        .id = *call_id,
        .cmd = std::move(cmd->get_ref<std::string&>()),
        .args = (args == message->end() || args->is_null()) ? nlohmann::json::object() : std::move(*args),
    };
}

namespace {

// Text from outside may hold invalid UTF-8: it is replaced, never passed through.
std::string dump(const nlohmann::ordered_json& value)
{
    // Compact output (indent -1), without ASCII escaping, with invalid UTF-8 replaced by U+FFFD.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void append_escape(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        out += fmt::format("\\u{:04x}", byte);
    }
}

// The same text as nlohmann's dump, written in runs instead of byte by byte: a megabyte of answer took it about
// 10 ms. Text that is not UTF-8 is left to nlohmann, for its replacement characters.
void append_string(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Non-ASCII bytes are only validated and stay in the current run. decode_utf8_at supplies
        // the length of the sequence.
        if (byte >= 0x80) {
            const auto point = text::decode_utf8_at(text, at);
            if (!point) {
                // Drops the opening quote and anything already written for this string, then lets
                // dump write the whole string with replacements.
                out.resize(start);
                out += dump(nlohmann::ordered_json(std::string(text)));
                return;
            }
            at += point->length;
            continue;
        }
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            ++at;
            continue;
        }
        // Flushes the unescaped run before this byte, writes its escape, and restarts the run just
        // after it. For a"b this writes a, then \", then b at the end.
        out.append(text.substr(run, at - run));
        append_escape(out, byte);
        run = ++at;
    }
    out.append(text.substr(run));
    out.push_back('"');
}

void append_json(std::string& out, const nlohmann::ordered_json& value)
{
    if (value.is_string()) {
        append_string(out, value.get_ref<const std::string&>());
    } else if (value.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            append_json(out, element);
        }
        out.push_back(']');
    } else if (value.is_object()) {
        out.push_back('{');
        bool first = true;
        // ordered_json yields members in insertion order, so keys reach the page in that order.
        for (const auto& [key, member] : value.items()) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            append_string(out, key);
            out.push_back(':');
            append_json(out, member);
        }
        out.push_back('}');
    } else {
        // Numbers, booleans and null are written by dump.
        out += dump(value);
    }
}

std::string encode(const nlohmann::ordered_json& message)
{
    std::string text;
    append_json(text, message);
    return text;
}

// Written around the payload's text, so the payload is not copied into a new document first.
std::string encode_answer(std::int64_t id, std::string_view outcome, const nlohmann::ordered_json& payload)
{
    // outcome supplies the ok member and the payload's key, giving for example
    // {"id":3,"ok":true,"value":...}.
    std::string text = "{\"id\":" + std::to_string(id) + ",";
    text += outcome;
    append_json(text, payload);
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
    // Channel 4 with index 0 encodes as {"channel":4,"index":0,"message":...}, in that key order.
    return encode({{"channel", channel}, {"index", index}, {"message", message}});
}

std::expected<std::int64_t, std::string> channel_id_of(const nlohmann::json& value)
{
    // Any other shape, including a channel id that is not an integer, fails with the same message.
    if (value.is_object()) {
        const auto id = value.find("__quillbirdChannel");
        if (id != value.end() && id->is_number_integer()) {
            return id->get<std::int64_t>();
        }
    }
    return std::unexpected(std::string("expected a channel"));
}

}  // namespace quillbird::ipc
