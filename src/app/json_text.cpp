/*
 * Builds the text that reports a JSON value of the wrong type: unexpected_text names the value's
 * kind, quoting strings with debug_quoted and marking floats with float_text, and
 * invalid_type_text joins that name with the expected type.
 */
#include "app/json_text.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace quillbird::app {

namespace {

// A string as the decoder quotes it: backslash escapes for quotes, backslashes and control characters.
std::string debug_quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// A float always shows that it is one: 2 reads "2.0".
std::string float_text(double value)
{
    auto text = fmt::format("{}", value);
    // Non-finite values stay as fmt prints them, and text that already has a point or an exponent,
    // such as 2.5 or 1e+20, is left alone.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// How the decoder names the value it did not expect.
std::string unexpected_text(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer:
        // Signed and unsigned integers read alike, so 5 reads integer `5` from either branch.
        return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case nlohmann::json::value_t::string:
        return "string " + debug_quoted(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    // Binary values and any other type end up here.
    default:
        return "byte array";
    }
}

}  // namespace

std::string invalid_type_text(const nlohmann::json& value, std::string_view expected)
{
    // For the value true and expected "a string" this gives: invalid type: boolean `true`,
    // expected a string.
    return fmt::format("invalid type: {}, expected {}", unexpected_text(value), expected);
}

}  // namespace quillbird::app
