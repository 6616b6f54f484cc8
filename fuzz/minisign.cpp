// A minisign key and signature and the file they are said to sign: the key's configured form (base64 of the key
// file) on the first line, the signature file's four lines, and the rest of the input is the signed file.
#include "updater/minisign.hpp"

#include "harness.hpp"

using namespace quillbird;

namespace {

// The signature file (its four lines) and what follows it.
std::pair<std::string_view, std::string_view> split_signature_file(std::string_view text)
{
    std::size_t end = 0;
    for (int line = 0; line < 4 && end < text.size(); ++line) {
        const auto newline = text.find('\n', end);
        end = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    return {text.substr(0, end), text.substr(end)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [key_text, rest] = fuzz::split_first_line(fuzz::text_of(data, size));
    const auto [signature_text, signed_file] = split_signature_file(rest);
    const auto key = updater::minisign::decode_public_key(key_text);
    auto signature = updater::minisign::parse_signature_file(signature_text);
    if (!key || !signature) {
        return 0;
    }
    if (!updater::minisign::verify(*key, *signature, signed_file)) {
        return 0;
    }
    fuzz::require(signature->key_id == key->key_id, "only the trusted key's signature verifies");
    // The trusted comment is signed too: no other comment passes with the same signature.
    signature->trusted_comment += ' ';
    fuzz::require(!updater::minisign::verify(*key, *signature, signed_file), "a changed trusted comment is refused");
    return 0;
}
