// A body Google's token endpoint or Drive's metadata request sends back.
#include "harness.hpp"
#include "integrations/google/drive/client.hpp"
#include "integrations/google/drive/safe_file_name.hpp"
#include "integrations/google/service.hpp"
#include "integrations/google/token_client.hpp"

#include <algorithm>

using namespace quillbird;
using namespace quillbird::integrations::google;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto body = fuzz::text_of(data, size);
    // The token reply is only decoded and checked so that crashes or sanitizer reports surface;
    // the check's verdict is not looked at.
    if (const auto reply = decode_google_token_response(body)) {
        [[maybe_unused]] const auto checked = check_google_token_response(*reply, kGoogleDrive);
    }
    if (const auto metadata = drive::decode_file_metadata(body)) {
        // The name becomes a file in the Downloads folder.
        const auto name = drive::safe_file_name(metadata->name);
        // A dot name would mean the folder itself or its parent, and a slash or backslash would
        // reach another folder.
        fuzz::require(
            name != "." && name != ".." && name.size() <= drive::kMaxFileNameBytes && fuzz::is_utf8(name)
                && std::ranges::none_of(
                    name, [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }),
            "a Drive name becomes one file-name component");
        // A second pass that changed anything would mean the first let through something it
        // rejects.
        fuzz::require(drive::safe_file_name(name) == name, "cleaning a cleaned name leaves it as it is");
        // The PDF form of the name is only run, not checked.
        [[maybe_unused]] const auto pdf = drive::safe_pdf_file_name(metadata->name);
    }
    return 0;
}
