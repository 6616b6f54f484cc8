/*
 * Reads the form-filling service's JSON answers into the records of types.hpp, and writes three of
 * those records back as JSON for the front end. Every decode_record specialization first hands the
 * value and its key array to RecordFields::read. It then decodes the fields by their index in that
 * array and stops at the first failure, passing its text on either unchanged or prefixed with the
 * field's path. Nested records and list elements are decoded by calling the matching
 * specialization again, so their errors arrive already worded and only gain a prefix.
 */
#include "api/types.hpp"

#include <fmt/format.h>

#include <array>

namespace quillbird::api {
namespace {

// An empty optional is written as JSON null instead of dropping the key, so every to_json object
// carries all its keys.
json::Json optional_to_json(const std::optional<std::string>& value)
{
    return value ? json::Json(*value) : json::Json(nullptr);
}

json::Json optional_to_json(const std::optional<std::uint32_t>& value)
{
    return value ? json::Json(*value) : json::Json(nullptr);
}

}  // namespace

json::Json to_json(const FillingStatus& value)
{
    json::Json out = json::Json::object();
    out["status"] = optional_to_json(value.status);
    out["fields_filled"] = optional_to_json(value.fields_filled);
    out["fields_total"] = optional_to_json(value.fields_total);
    return out;
}

json::Json to_json(const SessionStatus& value)
{
    json::Json out = json::Json::object();
    out["status"] = optional_to_json(value.status);
    // An absent filling status becomes a single null, not an object of nulls. A present one is
    // written through the FillingStatus overload, so its own empty members become nulls inside the
    // nested object.
    out["filling_status"] = value.filling_status ? to_json(*value.filling_status) : json::Json(nullptr);
    return out;
}

json::Json to_json(const AccountMe& value)
{
    json::Json out = json::Json::object();
    out["email"] = value.email;
    out["name"] = value.name;
    return out;
}

}  // namespace quillbird::api

namespace quillbird::api::json {
namespace {

// Each array lists a record's keys in the order the decoders index them: get(0) is the first key,
// get(1) the second. Moving a key here without changing the matching get index would make the
// decoder read the wrong field.
constexpr std::array<std::string_view, 1> kErrorBodyKeys{"error_message"};
constexpr std::array<std::string_view, 1> kUploadFormKeys{"form_id"};
constexpr std::array<std::string_view, 1> kCreateSessionKeys{"session_id"};
constexpr std::array<std::string_view, 3> kFillingStatusKeys{"status", "fields_filled", "fields_total"};
constexpr std::array<std::string_view, 2> kSessionStatusKeys{"status", "filling_status"};
constexpr std::array<std::string_view, 3> kApiProfileKeys{"id", "name", "files"};
constexpr std::array<std::string_view, 1> kProfilesKeys{"profiles"};
constexpr std::array<std::string_view, 2> kAccountMeKeys{"email", "name"};

// The one text field of a single-field record.
Decoded<std::string> single_text(const Json& value, std::span<const std::string_view> keys)
{
    auto fields = RecordFields::read(value, keys);
    if (!fields) {
        return std::unexpected(std::move(fields.error()));
    }
    return required_text(fields->get(0), keys[0]);
}

// A null pointer means the field was absent and counts as zero, whereas a present JSON null is not
// an array and is rejected. Only the length is kept and the elements are not examined. For example
// "files": [{}, {}] yields 2, and "files": "a" yields an error beginning "`files`: expected an
// array".
Decoded<std::uint64_t> counted_list(const Json* value, std::string_view key)
{
    if (value == nullptr) {
        return 0;
    }
    if (!value->is_array()) {
        return std::unexpected(fmt::format("`{}`: expected an array, found {}", key, value->type_name()));
    }
    return static_cast<std::uint64_t>(value->size());
}

// For example in_field("filling_status", "bad") gives "`filling_status`: bad".
std::string in_field(std::string_view key, std::string_view error)
{
    return fmt::format("`{}`: {}", key, error);
}

}  // namespace

template <>
Decoded<ErrorBody> decode_record<ErrorBody>(const Json& value)
{
    auto text = single_text(value, kErrorBodyKeys);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    return ErrorBody{std::move(*text)};
}

template <>
Decoded<UploadFormResponse> decode_record<UploadFormResponse>(const Json& value)
{
    auto id = single_text(value, kUploadFormKeys);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    return UploadFormResponse{std::move(*id)};
}

template <>
Decoded<CreateSessionResponse> decode_record<CreateSessionResponse>(const Json& value)
{
    auto id = single_text(value, kCreateSessionKeys);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    return CreateSessionResponse{std::move(*id)};
}

template <>
Decoded<FillingStatus> decode_record<FillingStatus>(const Json& value)
{
    auto fields = RecordFields::read(value, kFillingStatusKeys);
    if (!fields) {
        return std::unexpected(std::move(fields.error()));
    }
    // All three fields are optional, so an absent one stays empty; the first one that fails to
    // decode ends the decode with its error unchanged.
    auto status = optional_text(fields->get(0), kFillingStatusKeys[0]);
    if (!status) {
        return std::unexpected(std::move(status.error()));
    }
    auto filled = optional_u32(fields->get(1), kFillingStatusKeys[1]);
    if (!filled) {
        return std::unexpected(std::move(filled.error()));
    }
    auto total = optional_u32(fields->get(2), kFillingStatusKeys[2]);
    if (!total) {
        return std::unexpected(std::move(total.error()));
    }
    return FillingStatus{.status = std::move(*status), .fields_filled = *filled, .fields_total = *total};
}

template <>
Decoded<SessionStatus> decode_record<SessionStatus>(const Json& value)
{
    auto fields = RecordFields::read(value, kSessionStatusKeys);
    if (!fields) {
        return std::unexpected(std::move(fields.error()));
    }
    auto status = optional_text(fields->get(0), kSessionStatusKeys[0]);
    if (!status) {
        return std::unexpected(std::move(status.error()));
    }
    SessionStatus result;
    result.status = std::move(*status);
    const Json* filling = fields->get(1);
    // An absent field and an explicit JSON null both leave filling_status empty. Only a present
    // value is decoded, and any error from it gains the "`filling_status`: " prefix.
    if (filling != nullptr && !filling->is_null()) {
        auto decoded = decode_record<FillingStatus>(*filling);
        if (!decoded) {
            return std::unexpected(in_field(kSessionStatusKeys[1], decoded.error()));
        }
        result.filling_status = std::move(*decoded);
    }
    return result;
}

template <>
Decoded<ApiProfile> decode_record<ApiProfile>(const Json& value)
{
    auto fields = RecordFields::read(value, kApiProfileKeys);
    if (!fields) {
        return std::unexpected(std::move(fields.error()));
    }
    auto id = required_text(fields->get(0), kApiProfileKeys[0]);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    auto name = required_text(fields->get(1), kApiProfileKeys[1]);
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    auto files = counted_list(fields->get(2), kApiProfileKeys[2]);
    if (!files) {
        return std::unexpected(std::move(files.error()));
    }
    return ApiProfile{.id = std::move(*id), .name = std::move(*name), .file_count = *files};
}

template <>
Decoded<ProfilesResponse> decode_record<ProfilesResponse>(const Json& value)
{
    auto fields = RecordFields::read(value, kProfilesKeys);
    if (!fields) {
        return std::unexpected(std::move(fields.error()));
    }
    const Json* list = fields->get(0);
    // Unlike files in a profile, which counts as zero when absent, an absent profiles list is an
    // error here rather than an empty list.
    if (list == nullptr) {
        return std::unexpected(fmt::format("missing field `{}`", kProfilesKeys[0]));
    }
    if (!list->is_array()) {
        return std::unexpected(
            in_field(kProfilesKeys[0], fmt::format("expected an array, found {}", list->type_name())));
    }
    ProfilesResponse result;
    result.profiles.reserve(list->size());
    // An empty array gives an empty list. The first element that fails stops the loop and is
    // reported with its index, for example "`profiles[2]`: ..." for the third element.
    for (std::size_t index = 0; index < list->size(); ++index) {
        auto profile = decode_record<ApiProfile>((*list)[index]);
        if (!profile) {
            return std::unexpected(fmt::format("`profiles[{}]`: {}", index, profile.error()));
        }
        result.profiles.push_back(std::move(*profile));
    }
    return result;
}

template <>
Decoded<AccountMe> decode_record<AccountMe>(const Json& value)
{
    auto fields = RecordFields::read(value, kAccountMeKeys);
    if (!fields) {
        return std::unexpected(std::move(fields.error()));
    }
    auto email = required_text(fields->get(0), kAccountMeKeys[0]);
    if (!email) {
        return std::unexpected(std::move(email.error()));
    }
    auto name = required_text(fields->get(1), kAccountMeKeys[1]);
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    return AccountMe{.email = std::move(*email), .name = std::move(*name)};
}

}  // namespace quillbird::api::json
