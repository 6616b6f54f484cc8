// A body the form-filling service or its sign-in site sends back, decoded strictly into every record the program
// reads from it, and a failed answer's body turned into its error.
#include "api/api_response.hpp"
#include "api/types.hpp"
#include "auth/token_response.hpp"
#include "harness.hpp"

#include <array>

using namespace quillbird;

namespace {

// Decodes the body as one record and drops the result, so only a fault raised while decoding
// counts; both success and failure are accepted.
template <typename Record>
void decode(std::string_view body)
{
    [[maybe_unused]] const auto decoded = api::json::decode_body<Record>(body);
}

// A fold over the comma operator calls decode once for each listed record, left to right, on the
// same body.
template <typename... Records>
void decode_each(std::string_view body)
{
    (decode<Records>(body), ...);
}

void reencode(std::string_view body)
{
    // Only a body that decodes as a session status is re-encoded, with invalid text replaced while
    // dumping, and that output must then pass the UTF-8 check.
    if (const auto status = api::json::decode_body<api::SessionStatus>(body)) {
        fuzz::require(
            fuzz::is_utf8(api::to_json(*status).dump(-1, ' ', false, api::json::Json::error_handler_t::replace)),
            "a session status reaches the page as UTF-8");
    }
    // An account is re-encoded with the default dump, and nothing is checked on its output.
    if (const auto account = api::json::decode_body<api::AccountMe>(body)) {
        [[maybe_unused]] const auto sent = api::to_json(*account).dump();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto body = fuzz::text_of(data, size);
    decode_each<api::ErrorBody,
                api::UploadFormResponse,
                api::CreateSessionResponse,
                api::FillingStatus,
                api::SessionStatus,
                api::ApiProfile,
                api::ProfilesResponse,
                api::AccountMe>(body);
    reencode(body);
    [[maybe_unused]] const auto tokens = auth::decode_token_response(body);
    // Each status reaches a different branch of api_error_from_response: 402 gives the payment
    // error, 429 its own text, 500 the 5xx range and 400 the generic text.
    for (const HttpStatus status : std::array<HttpStatus, 4>{400, 402, 429, 500}) {
        [[maybe_unused]] const auto error = api::api_error_from_response(status, body);
    }
    return 0;
}
