// Store-file keys whose values are secrets. A secret goes to the credential store when one takes it, and the file
// then lists the key as held there; otherwise the secret stays in the file itself, which only its owner can read.
// Reading follows the list, so a file written by either kind of run reads the same.
//
// A secret written to the credential store never overwrites the one the saved file names: it goes under a name of
// the next generation, the file records that generation, and the caller's save of the file is the one step that
// switches from the old secrets to the new. A run that starts after a crash at any point therefore reads the
// file's other keys beside the secrets that were saved with them. The names the file no longer uses are removed
// after the save; strays of a save that never happened are overwritten by the next one.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::store {
class JsonStore;
}

namespace quillbird::secrets {

class CredentialStore;

// The file key that lists the keys whose values sit in the credential store.
inline constexpr std::string_view kHeldKeysKey = "secrets_in_credential_store";
// The file key that maps a key to the generation of its name in the credential store; a key without one uses
// generation 0, the plain name that files written before generations existed use.
inline constexpr std::string_view kGenerationsKey = "secret_generations";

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

private:
    const std::string_view target_;
    const std::string_view secrets_name_;
    std::atomic_flag kept_in_file_logged_;
    std::atomic_flag unreadable_logged_;
};

// The secret-valued keys of one open store file. Each call is one step on the file and one on the credential
// store; nothing is saved here: the caller saves the file, then says how that went.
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
    // Puts the secret in the credential store under the key's next name, or in the file when no store takes it.
    // The earlier secret stays where the saved file names it.
    void set(std::string_view key, const std::string& secret);

    // After the file was saved: removes the secrets it no longer names.
    void remove_replaced();
    // After a failed save whose caller put the file's earlier keys back: removes what set() wrote, and only that.
    void remove_written();

    // Removes every secret these keys may hold in the credential store, strays included. It reads the file's
    // generations, so call it before the caller clears the file's own keys.
    void forget(std::initializer_list<std::string_view> keys);

private:
    std::uint64_t generation(std::string_view key) const;
    void set_generation(std::string_view key, std::uint64_t generation);
    std::string credential_name(std::string_view key, std::uint64_t generation) const;
    // The key's name in the credential store, or nothing when the file holds the key itself.
    std::optional<std::string> held_name(std::string_view key) const;
    // Nothing when the secret is absent or cannot be read.
    std::optional<nlohmann::json> read_credential(const std::string& name) const;
    bool held_in_credential_store(std::string_view key) const;
    void mark_held(std::string_view key, bool held);
    void remove_names(std::vector<std::string>& names);

    store::JsonStore& file_;
    const std::string_view file_name_;
    CredentialStore& credentials_;
    FallbackNotice& notice_;
    std::vector<std::string> written_;
    std::vector<std::string> replaced_;
};

}  // namespace quillbird::secrets
