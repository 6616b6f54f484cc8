// Store-file keys whose values are secrets. A secret goes to the credential store when one takes it, and the file
// then names it there; otherwise the secret stays in the file itself, which only its owner can read. Reading
// follows the file, so a file written by either kind of run reads the same.
//
// A secret written to the credential store never overwrites the one the saved file names: it goes under a name of
// the next generation, the file records that generation, and the caller's save of the file is the one step that
// switches from the old secrets to the new. A run that starts after a crash at any point therefore reads the
// file's other keys beside the secrets that were saved with them. After a save, every secret of the file that it
// does not name is removed, whatever saves failed or were cut short before.
//
// Releases before generations list the keys they hold under their plain names (kEarlierReleaseHeldKeysKey), and
// keep any other key of the file as it is. This release never writes that list, so a file that has one was saved
// last by such a release and is read by the plain names, whatever generations an earlier run of this one left.
#pragma once

#include "error/app_error.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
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

// The list of keys whose values sit in the credential store under their plain names, as releases before
// generations write it.
inline constexpr std::string_view kEarlierReleaseHeldKeysKey = "secrets_in_credential_store";
// The keys whose values sit in the credential store, each with the generation of its name there (0: the plain
// name).
inline constexpr std::string_view kHeldSecretsKey = "held_secret_generations";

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
    void not_listed(std::string_view reason) const;
    // After a sign-out or a disconnect: the secrets it could not remove, or could not find for want of a listing.
    void not_forgotten(const std::vector<std::string>& names, std::string_view reason) const;
    void maybe_not_forgotten(std::string_view reason) const;

private:
    const std::string_view target_;
    const std::string_view secrets_name_;
    std::atomic_flag kept_in_file_logged_;
    std::atomic_flag unreadable_logged_;
};

// The secret-valued keys of one open store file. Each call is one step on the file and one on the credential
// store; nothing is saved here: the caller saves the file, then says how that went. A caller that writes holds
// the file's update lock (JsonStore::lock_updates) from its first change until it has said how the save went.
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
    // Whether the key's value is this string (nothing: the key is absent or not a string). A credential store that
    // cannot be read now gives its reason: a check that compares must not take a failed read for another value.
    std::expected<bool, std::string> holds(std::string_view key, const std::optional<std::string>& value) const;
    // Puts the secret in the credential store under the key's next name, or in the file when no store takes it.
    // The earlier secret stays where the saved file names it, and the key's generation stays recorded either way,
    // so a later write never reuses a name the saved file names.
    void set(std::string_view key, const std::string& secret);

    // After the file was saved: removes every secret of the file that it does not name.
    void remove_unnamed();
    // After a failed save whose caller put the file's earlier keys back: removes what set() wrote, and only that.
    void remove_written();

    // Removes every secret of the file from the credential store. Where the store cannot list its names, it
    // removes those the file's generations of these keys can reach. Whatever it cannot be sure is gone is logged
    // at Error. Call it before the caller clears the file.
    void forget(std::initializer_list<std::string_view> keys);
    // A sign-out or a disconnect: forget(), then clears the file and saves it with `save`. A failed save keeps the
    // generations the saved file still records, so the next write counts on past the names it names.
    Result<void> clear_file(std::initializer_list<std::string_view> keys, const std::function<Result<void>()>& save);

private:
    // As get(), but a credential store that cannot be read now gives its reason instead of nothing.
    std::expected<std::optional<nlohmann::json>, std::string> read(std::string_view key) const;
    // The names of the file's secrets in the credential store; nothing when the store cannot list them.
    std::optional<std::vector<std::string>> stored_names() const;
    std::expected<std::vector<std::string>, std::string> listed_names() const;
    // The names the file's generations of these keys can reach, for a store that cannot list them.
    std::vector<std::string> reachable_names(std::initializer_list<std::string_view> keys) const;
    // Those of the keys' names that the file says are in the credential store.
    std::vector<std::string> held_names(std::initializer_list<std::string_view> keys) const;
    // The key's name in the credential store, or nothing when the file holds the key itself.
    std::optional<std::string> held_name(std::string_view key) const;
    std::optional<std::uint64_t> held_generation(std::string_view key) const;
    void set_held_generation(std::string_view key, std::uint64_t generation);
    // Takes over an earlier release's list, so that this file is read by the generations from now on.
    void adopt_earlier_release_list();
    std::string credential_name(std::string_view key, std::uint64_t generation) const;
    // Nothing when the secret is absent; the reason when it cannot be read.
    std::expected<std::optional<nlohmann::json>, std::string> read_credential(const std::string& name) const;
    // The names it could not remove.
    std::vector<std::string> remove_names(const std::vector<std::string>& names);

    store::JsonStore& file_;
    const std::string_view file_name_;
    CredentialStore& credentials_;
    FallbackNotice& notice_;
    std::vector<std::string> written_;
    // What remove_unnamed() removes where the store cannot list its names: the names set() moved away from.
    std::vector<std::string> replaced_;
};

}  // namespace quillbird::secrets
