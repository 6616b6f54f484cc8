// minisign public keys and signatures, checked in full with libsodium: the key id, the Ed25519 signature over the
// file ("Ed") or over its BLAKE2b-512 hash ("ED"), and the global signature over that signature and the trusted
// comment. Anything that is not exactly in minisign's form is refused.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace quillbird::updater::minisign {

// Why a key or signature was refused; it reaches a log line or a plugin's rejection, never a screen.
template <typename T>
using Checked = std::expected<T, std::string>;

using KeyId = std::array<unsigned char, 8>;

struct PublicKey
{
    KeyId key_id{};
    std::array<unsigned char, 32> key{};
};

struct Signature
{
    bool prehashed = true;  // "ED": over the BLAKE2b-512 hash of the file; "Ed" (legacy): over the file itself
    KeyId key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};
};

// A public key file: "untrusted comment: ..." and the base64 key line.
Checked<PublicKey> parse_public_key_file(std::string_view text);
// The configured form of a key: the base64 text of a public key file.
Checked<PublicKey> decode_public_key(std::string_view base64_text);

// A signature file: the untrusted comment, the signature line, the trusted comment, the global signature line.
Checked<Signature> parse_signature_file(std::string_view text);
// The manifest's form of a signature: the base64 text of a signature file.
Checked<Signature> decode_signature(std::string_view base64_text);

// Nothing when `data` is what the holder of `key` signed, with this trusted comment.
Checked<void> verify(const PublicKey& key, const Signature& signature, std::string_view data);

// The key id as minisign shows it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

}  // namespace quillbird::updater::minisign
