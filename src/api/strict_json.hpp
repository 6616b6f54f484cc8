// Strict decoding of answer bodies into records: the whole body must be one JSON value, a known key given
// twice fails, integers must have the exact type, and a record may also come as an array of its fields.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::api::json {

using Json = nlohmann::ordered_json;

// A decode failure; its text is internal (it only ever reaches a diagnostic).
template <typename T>
using Decoded = std::expected<T, std::string>;

// Parses exactly one JSON value surrounded by nothing but white space. Objects keep every member in order,
// repeated keys included (the standard parser would silently keep the last one).
Decoded<Json> parse_strict(std::string_view text);

// The fields of one record, found by key in an object or by position in an array.
class RecordFields
{
public:
    // Fails when the value is neither object nor array, when an object repeats one of `keys`, or when an
    // array holds more elements than the record has fields.
    static Decoded<RecordFields> read(const Json& value, std::span<const std::string_view> keys);

    // The value of field `index` (in the order of `keys`), or nullptr when it is absent.
    const Json* get(std::size_t index) const { return values_[index]; }

    std::string_view key(std::size_t index) const { return keys_[index]; }

private:
    std::span<const std::string_view> keys_;
    std::vector<const Json*> values_;
};

// Field readers. Each takes the field's value (nullptr when absent) and its key for the error text.
Decoded<std::string> required_text(const Json* value, std::string_view key);
Decoded<std::optional<std::string>> optional_text(const Json* value, std::string_view key);
// Negative numbers, fractions, exponents and values above 2^64 - 1 fail.
Decoded<std::uint64_t> required_u64(const Json* value, std::string_view key);
Decoded<std::optional<std::uint32_t>> optional_u32(const Json* value, std::string_view key);

// Decoding a parsed value into a record; each record type provides a specialisation.
template <typename T>
Decoded<T> decode_record(const Json& value);

// parse_strict, then decode_record.
template <typename T>
Decoded<T> decode_body(std::string_view text)
{
    auto parsed = parse_strict(text);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    return decode_record<T>(*parsed);
}

}  // namespace quillbird::api::json
