/*
 * Parses minisign key and signature files and verifies data against them with libsodium. The
 * decode_ functions unwrap a whole file from base64 with base64_file. The parse_ functions split
 * it into an exact number of lines with lines_of, check each line's prefix and decode the binary
 * lines into fixed-size arrays with base64_exact. verify then requires matching key ids and checks
 * the Ed25519 signature over the data or its BLAKE2b hash. Last it checks the global signature
 * that binds the trusted comment.
 */
#include "updater/minisign.hpp"

#include "updater/refusal.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quillbird::updater::minisign {

namespace {

// Matched byte for byte at the start of a line, trailing space included.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Far above any real signature or key file (minisign's trusted comment stops near 8 KiB).
constexpr std::size_t kMaxFileBytes = 16 * 1024;

// Exactly `size` bytes from canonical, padded base64; anything else (wrong length, stray characters) is refused.
std::optional<std::vector<unsigned char>> base64_exact(std::string_view text, std::size_t size)
{
    // The buffer is exactly `size` long, so longer input fails inside libsodium. `end` must reach
    // the text's end and `written` must equal `size`, so trailing characters and shorter input
    // fail too; 42 bytes is 56 characters.
    std::vector<unsigned char> bytes(size);
    std::size_t written = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(),
                          bytes.size(),
                          text.data(),
                          text.size(),
                          nullptr,
                          &written,
                          &end,
                          sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size() || written != size) {
        return std::nullopt;
    }
    return bytes;
}

// Base64 of a whole file, decoded; bounded like the files themselves.
Checked<std::string> base64_file(std::string_view text, std::string_view what)
{
    // The encoded length of 16 KiB: 21 849 characters, counting the terminator the libsodium macro
    // includes.
    const auto limit = sodium_base64_ENCODED_LEN(kMaxFileBytes, sodium_base64_VARIANT_ORIGINAL);
    if (text.empty() || text.size() > limit) {
        return refuse(fmt::format("the {} is empty or too long", what));
    }
    // Base64 never decodes to more bytes than it has characters, so this buffer is always large
    // enough; it is trimmed to `written` below.
    std::string decoded(text.size(), '\0');
    std::size_t written = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()),
                          decoded.size(),
                          text.data(),
                          text.size(),
                          nullptr,
                          &written,
                          &end,
                          sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size()) {
        return refuse(fmt::format("the {} is not base64", what));
    }
    decoded.resize(written);
    return decoded;
}

// The lines of a small text file; a final line break is optional, and "\r\n" counts as one.
Checked<std::vector<std::string_view>> lines_of(std::string_view text, std::size_t expected, std::string_view what)
{
    if (text.size() > kMaxFileBytes) {
        return refuse(fmt::format("the {} is too long", what));
    }
    // Only one final break is dropped: "a\nb\n\n" keeps an empty third line and fails a two-line
    // count.
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    std::vector<std::string_view> lines;
    // Splitting stops one line past `expected`, enough to prove the count wrong: expected 2 and
    // "a\nb\nc" give three lines and a refusal.
    while (lines.size() <= expected) {
        const auto newline = text.find('\n');
        auto line = text.substr(0, newline);
        // One '\r' before each break is dropped; any other, as in "a\r\r\n", is caught by the scan
        // below.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (newline == std::string_view::npos) {
            break;
        }
        text.remove_prefix(newline + 1);
    }
    if (lines.size() != expected) {
        return refuse(fmt::format("the {} has {} lines instead of {}", what, lines.size(), expected));
    }
    for (const auto line : lines) {
        // NUL is refused as well as a lone '\r'.
        if (std::any_of(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\0'; })) {
            return refuse(fmt::format("the {} holds a stray control character", what));
        }
    }
    return lines;
}

Checked<std::string_view> after_prefix(std::string_view line, std::string_view prefix, std::string_view what)
{
    if (!line.starts_with(prefix)) {
        return refuse(fmt::format("the {} does not start with \"{}\"", what, prefix));
    }
    return line.substr(prefix.size());
}

template <std::size_t N>
void copy_into(std::array<unsigned char, N>& target, const unsigned char* source)
{
    // The callers pass offsets inside buffers that base64_exact sized, so N bytes from `source`
    // are always present.
    std::memcpy(target.data(), source, N);
}

Checked<PublicKey> parse_key_line(std::string_view line)
{
    // Two algorithm bytes, an eight-byte key id at offset 2 and the 32-byte Ed25519 key at offset
    // 10.
    const auto bytes = base64_exact(line, 2 + 8 + 32);
    if (!bytes) {
        return refuse("the public key line is not the base64 of 42 bytes");
    }
    // Keys accept only "Ed", whereas signatures also accept "ED" for prehashing.
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return refuse("the public key is not an Ed25519 minisign key");
    }
    PublicKey key;
    copy_into(key.key_id, bytes->data() + 2);
    copy_into(key.key, bytes->data() + 10);
    return key;
}

bool ed25519_verifies(const std::array<unsigned char, 64>& signature,
                      const std::array<unsigned char, 32>& key,
                      const unsigned char* message,
                      std::size_t length)
{
    return crypto_sign_verify_detached(signature.data(), message, length, key.data()) == 0;
}

}  // namespace

std::string key_id_text(const KeyId& id)
{
    // minisign shows the id as a little-endian number, in hex without leading zeros.
    std::uint64_t number = 0;
    // The last byte becomes the most significant: bytes 34 12 00 00 00 00 00 00 (hex) give 0x1234,
    // shown as "1234".
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        number = (number << 8) | *byte;
    }
    return fmt::format("{:X}", number);
}

Checked<PublicKey> parse_public_key_file(std::string_view text)
{
    auto lines = lines_of(text, 2, "public key file");
    if (!lines) {
        return refuse(lines.error());
    }
    // The comment's text is not used; only its prefix is required.
    if (auto comment = after_prefix((*lines)[0], kUntrustedPrefix, "public key's comment line"); !comment) {
        return refuse(comment.error());
    }
    return parse_key_line((*lines)[1]);
}

Checked<PublicKey> decode_public_key(std::string_view base64_text)
{
    auto file = base64_file(base64_text, "public key");
    if (!file) {
        return refuse(file.error());
    }
    return parse_public_key_file(*file);
}

Checked<Signature> parse_signature_file(std::string_view text)
{
    auto lines = lines_of(text, 4, "signature file");
    if (!lines) {
        return refuse(lines.error());
    }
    if (auto comment = after_prefix((*lines)[0], kUntrustedPrefix, "signature's first line"); !comment) {
        return refuse(comment.error());
    }
    // 74 bytes: the algorithm at 0, the key id at 2 and the 64-byte signature at 10.
    const auto signature_line = base64_exact((*lines)[1], 2 + 8 + 64);
    if (!signature_line) {
        return refuse("the signature line is not the base64 of 74 bytes");
    }
    Signature signature;
    const auto* bytes = signature_line->data();
    if (bytes[0] != 'E' || (bytes[1] != 'd' && bytes[1] != 'D')) {
        return refuse("the signature's algorithm is neither \"Ed\" nor \"ED\"");
    }
    signature.prehashed = bytes[1] == 'D';
    copy_into(signature.key_id, bytes + 2);
    copy_into(signature.signature, bytes + 10);
    // Kept without its prefix, because the global signature covers the signature bytes followed by
    // exactly this text.
    auto trusted = after_prefix((*lines)[2], kTrustedPrefix, "signature's third line");
    if (!trusted) {
        return refuse(trusted.error());
    }
    signature.trusted_comment = std::string(*trusted);
    const auto global = base64_exact((*lines)[3], 64);
    if (!global) {
        return refuse("the global signature line is not the base64 of 64 bytes");
    }
    copy_into(signature.global_signature, global->data());
    return signature;
}

Checked<Signature> decode_signature(std::string_view base64_text)
{
    auto file = base64_file(base64_text, "signature");
    if (!file) {
        return refuse(file.error());
    }
    return parse_signature_file(*file);
}

Checked<void> verify(const PublicKey& key, const Signature& signature, std::string_view data)
{
    // libsodium returns 1 when it is already initialised, so only a negative result refuses and
    // repeated calls are allowed.
    if (sodium_init() < 0) {
        return refuse("the signature library could not start");
    }
    // A signature by another key is refused before any cryptography, with both ids in minisign's
    // notation.
    if (signature.key_id != key.key_id) {
        return refuse(fmt::format(
            "signed with key {}, not with the trusted key {}", key_id_text(signature.key_id), key_id_text(key.key_id)));
    }
    const auto* message = reinterpret_cast<const unsigned char*>(data.data());
    // crypto_generichash_BYTES_MAX is 64 bytes, the BLAKE2b-512 digest that "ED" signatures cover;
    // it is left zero and unused for "Ed".
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    if (signature.prehashed) {
        crypto_generichash(hash.data(), hash.size(), message, data.size(), nullptr, 0);
    }
    const bool file_verifies = signature.prehashed
                                   ? ed25519_verifies(signature.signature, key.key, hash.data(), hash.size())
                                   : ed25519_verifies(signature.signature, key.key, message, data.size());
    if (!file_verifies) {
        return refuse("the signature does not match the file");
    }
    // Checked only after the file signature passes: the 64 raw signature bytes followed by the
    // trusted comment, so an edited comment fails here.
    std::string global_message(signature.signature.begin(), signature.signature.end());
    global_message += signature.trusted_comment;
    if (!ed25519_verifies(signature.global_signature,
                          key.key,
                          reinterpret_cast<const unsigned char*>(global_message.data()),
                          global_message.size())) {
        return refuse("the global signature does not match the trusted comment");
    }
    return {};
}

}  // namespace quillbird::updater::minisign
