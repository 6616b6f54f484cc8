/*
 * Decodes service bodies strictly. DocumentBuilder receives nlohmann's SAX events and keeps a
 * stack of pointers to the open containers. Each value goes into the innermost container, under
 * the key from the preceding key event, so a repeated key becomes a second member. parse_strict
 * checks nesting depth, runs the parser on the builder, and hands back the tree.
 * RecordFields::read then matches the tree's members to a record's keys by name or position. The
 * field readers check each value's type and range.
 */
#include "api/strict_json.hpp"

#include "text/json_depth.hpp"

#include <fmt/format.h>

#include <limits>

namespace quillbird::api::json {
namespace {

// Builds a document from parser events, appending object members without merging repeated keys.
class DocumentBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return place(Json(nullptr)); }

    bool boolean(bool value) { return place(Json(value)); }

    bool number_integer(number_integer_t value) { return place(Json(value)); }

    bool number_unsigned(number_unsigned_t value) { return place(Json(value)); }

    // The number's source text is not kept; only its parsed value is.
    bool number_float(number_float_t value, const string_t&) { return place(Json(value)); }

    bool string(string_t& value) { return place(Json(std::move(value))); }

    // Returning false ends the parse; JSON text produces no binary values.
    bool binary(binary_t&) { return false; }

    // The size hint is ignored; members and elements are appended as they arrive.
    bool start_object(std::size_t) { return open(Json::object()); }

    bool start_array(std::size_t) { return open(Json::array()); }

    bool end_object() { return close(); }

    bool end_array() { return close(); }

    bool key(string_t& name)
    {
        // Held only until the next value is inserted, which moves it out.
        pending_key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        // Returning false makes sax_parse return false; parse_strict then reports this message.
        error_ = error.what();
        return false;
    }

    Json take() { return std::move(root_); }

    const std::string& error() const { return error_; }

private:
    // Returns where the new value lives, so an opened container can be filled.
    Json* insert(Json value)
    {
        // The first value becomes the root. With strict parsing, no second top-level value can
        // follow.
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        // Values only ever go into the innermost open container. Growing it therefore never moves
        // its ancestors, and the pointers held in open_ stay valid. Earlier siblings may move, but
        // they are already closed.
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // ordered_map is a vector of pairs: appending to it directly keeps a repeated key as its own member.
        auto& members = parent.get_ref<Json::object_t&>();
        members.Container::emplace_back(std::move(pending_key_), std::move(value));
        return &members.Container::back().second;
    }

    bool place(Json value)
    {
        insert(std::move(value));
        return true;
    }

    bool open(Json container)
    {
        open_.push_back(insert(std::move(container)));
        return true;
    }

    bool close()
    {
        // Only the stack entry goes; the finished container stays in the tree.
        open_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Json*> open_;
    std::string pending_key_;
    std::string error_;
};

std::string_view type_name(const Json& value)
{
    return value.type_name();
}

}  // namespace

Decoded<Json> parse_strict(std::string_view text)
{
    // Text nested deeper than kMaxJsonDepth is refused before any parsing. The limit is named in
    // the message.
    if (!text::json_depth_within_limit(text)) {
        return std::unexpected(fmt::format("JSON nested deeper than {} levels", text::kMaxJsonDepth));
    }
    DocumentBuilder builder;
    try {
        // true makes text after the value an error; false makes comments an error.
        if (!Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false)) {
            // Falls back to "invalid JSON" when the parse stopped without a parse_error message,
            // as with a binary event.
            return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
        }
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    return builder.take();
}

Decoded<RecordFields> RecordFields::read(const Json& value, std::span<const std::string_view> keys)
{
    RecordFields fields;
    fields.keys_ = keys;
    // Every field starts as nullptr, so any field not found reads as absent.
    fields.values_.assign(keys.size(), nullptr);
    if (value.is_array()) {
        // With keys {"id","name"}, ["x"] sets id and leaves name absent, while ["x","y","z"] fails
        // with "expected at most 2 elements, found 3".
        if (value.size() > keys.size()) {
            return std::unexpected(fmt::format("expected at most {} elements, found {}", keys.size(), value.size()));
        }
        for (std::size_t index = 0; index < value.size(); ++index) {
            fields.values_[index] = &value[index];
        }
        return fields;
    }
    if (!value.is_object()) {
        return std::unexpected(fmt::format("expected an object or an array, found {}", type_name(value)));
    }
    // Members that match no key are ignored, repeated ones too. A known key given twice fails,
    // because the builder keeps both members.
    for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
        for (std::size_t index = 0; index < keys.size(); ++index) {
            if (name != keys[index]) {
                continue;
            }
            if (fields.values_[index] != nullptr) {
                return std::unexpected(fmt::format("duplicate field `{}`", keys[index]));
            }
            fields.values_[index] = &member;
        }
    }
    return fields;
}

Decoded<std::string> required_text(const Json* value, std::string_view key)
{
    if (value == nullptr) {
        return std::unexpected(fmt::format("missing field `{}`", key));
    }
    // A present null fails here as "expected a string, found null"; optional_text treats null as
    // absent.
    if (!value->is_string()) {
        return std::unexpected(fmt::format("`{}`: expected a string, found {}", key, type_name(*value)));
    }
    return value->get<std::string>();
}

Decoded<std::optional<std::string>> optional_text(const Json* value, std::string_view key)
{
    if (value == nullptr || value->is_null()) {
        return std::optional<std::string>{};
    }
    return required_text(value, key);
}

Decoded<std::uint64_t> required_u64(const Json* value, std::string_view key)
{
    if (value == nullptr) {
        return std::unexpected(fmt::format("missing field `{}`", key));
    }
    // For example, -1 fails with "found -1", 1.5 with "found 1.5", and true with "found boolean".
    if (!value->is_number_unsigned()) {
        return std::unexpected(fmt::format("`{}`: expected an unsigned 64-bit integer, found {}",
                                           key,
                                           value->is_number() ? value->dump() : std::string(value->type_name())));
    }
    return value->get<std::uint64_t>();
}

Decoded<std::optional<std::uint32_t>> optional_u32(const Json* value, std::string_view key)
{
    if (value == nullptr || value->is_null()) {
        return std::optional<std::uint32_t>{};
    }
    // Negative numbers (-0 too) are parsed as signed and fractions or exponents as floats: only the
    // unsigned form is an unsigned integer.
    if (!value->is_number_unsigned()) {
        // Numbers are shown as written, other values by their type name.
        const std::string found = value->is_number() ? value->dump() : std::string(type_name(*value));
        return std::unexpected(fmt::format("`{}`: expected an unsigned 32-bit integer, found {}", key, found));
    }
    const auto number = value->get<Json::number_unsigned_t>();
    // For example, 4294967296 fails here, while 4294967295 passes.
    if (number > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(fmt::format("`{}`: {} is out of range for an unsigned 32-bit integer", key, number));
    }
    return static_cast<std::uint32_t>(number);
}

}  // namespace quillbird::api::json
