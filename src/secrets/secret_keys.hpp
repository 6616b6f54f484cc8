// Store-file keys whose values are secrets. A secret goes to the credential store when one takes it, and the file
// then lists the key as held there; otherwise the secret stays in the file itself, which only its owner can read.
// Reading follows the list, so a file written by either kind of run reads the same.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbird::store {
class JsonStore;
}

namespace quillbird::secrets {

class CredentialStore;

// The file key that lists the keys whose values sit in the credential store.
inline constexpr std::string_view kHeldKeysKey = "secrets_in_credential_store";

// Warns once per process, on one log target, when secrets stay in a store file or cannot be read back. Its lines
// name the file and the credential store's reason, never a secret.
class FallbackNotice
{
public:
    // `secrets_name` says what the secrets are in a log line: "sign-in tokens".
    FallbackNotice(std::string_view target, std::string_view secrets_name);
    FallbackNotice(const FallbackNotice&) = delete;
    FallbackNotice& operator=(const FallbackNotice&) = delete;

    void kept_in_file(std::string_view file_name, std::string_view reason);
    void unreadable(std::string_view reason);
    // Not once: a secret left behind in the credential store deserves a line each time.
    void not_removed(std::string_view reason) const;
    void not_put_back(std::string_view reason) const;

private:
    const std::string_view target_;
    const std::string_view secrets_name_;
    std::atomic_flag kept_in_file_logged_;
    std::atomic_flag unreadable_logged_;
};

// The secret-valued keys of one open store file. Each call is one step on the file and one on the credential
// store; nothing is saved here: the caller saves the file.
class SecretKeys
{
public:
    // `file_name` scopes the secrets' names in the credential store ("tokens.json/refresh_token").
    SecretKeys(store::JsonStore& file,
               std::string_view file_name,
               CredentialStore& credentials,
               FallbackNotice& notice);

    // The key's value wherever it is held: any JSON value from the file, a string from the credential store.
    // Nothing when it is absent, or held in a credential store that cannot be reached now.
    std::optional<nlohmann::json> get(std::string_view key) const;
    void set(std::string_view key, const std::string& secret);
    // Removes these keys' secrets from the credential store; the file's own keys are the caller's to remove.
    void forget(std::initializer_list<std::string_view> keys);

    // What the credential store holds for some keys, taken before a change so that put_back() can undo it when the
    // file cannot be saved. A secret that cannot be read counts as none: put back, it is removed.
    struct Previous
    {
        std::vector<std::pair<std::string, std::optional<std::string>>> by_name;
    };

    Previous previous(std::initializer_list<std::string_view> keys) const;
    void put_back(const Previous& previous);

private:
    std::string credential_name(std::string_view key) const;
    bool held_in_credential_store(std::string_view key) const;
    void mark_held(std::string_view key, bool held);

    store::JsonStore& file_;
    const std::string_view file_name_;
    CredentialStore& credentials_;
    FallbackNotice& notice_;
};

}  // namespace quillbird::secrets
