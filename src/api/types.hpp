// The records in which the form-filling service's answers are read, and the JSON the front end gets for
// the ones that travel on.
#pragma once

#include "api/strict_json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillbird::api {

// The body of a failed answer that carries the service's own user-facing text.
struct ErrorBody
{
    std::string error_message;
};

struct UploadFormResponse
{
    std::string form_id;
};

struct CreateSessionResponse
{
    std::string session_id;
};

// Progress of the form field population during a fill session.
struct FillingStatus
{
    std::optional<std::string> status;
    std::optional<std::uint32_t> fields_filled;
    std::optional<std::uint32_t> fields_total;

    bool operator==(const FillingStatus&) const = default;
};

// A fill session's state; both fields absent while the session is pending.
struct SessionStatus
{
    std::optional<std::string> status;
    std::optional<FillingStatus> filling_status;

    bool operator==(const SessionStatus&) const = default;
};

struct ApiProfile
{
    std::string id;
    std::string name;
    std::uint64_t file_count = 0;  // the service's file entries are only counted

    bool operator==(const ApiProfile&) const = default;
};

struct ProfilesResponse
{
    std::vector<ApiProfile> profiles;
};

struct AccountMe
{
    std::string email;
    std::string name;

    bool operator==(const AccountMe&) const = default;
};

// Front-end JSON: every key present, absent values as null, keys in declared order.
json::Json to_json(const FillingStatus& value);
json::Json to_json(const SessionStatus& value);
json::Json to_json(const AccountMe& value);

}  // namespace quillbird::api

namespace quillbird::api::json {

template <>
Decoded<ErrorBody> decode_record<ErrorBody>(const Json& value);
template <>
Decoded<UploadFormResponse> decode_record<UploadFormResponse>(const Json& value);
template <>
Decoded<CreateSessionResponse> decode_record<CreateSessionResponse>(const Json& value);
template <>
Decoded<FillingStatus> decode_record<FillingStatus>(const Json& value);
template <>
Decoded<SessionStatus> decode_record<SessionStatus>(const Json& value);
template <>
Decoded<ApiProfile> decode_record<ApiProfile>(const Json& value);
template <>
Decoded<ProfilesResponse> decode_record<ProfilesResponse>(const Json& value);
template <>
Decoded<AccountMe> decode_record<AccountMe>(const Json& value);

}  // namespace quillbird::api::json
