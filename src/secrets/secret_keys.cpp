#include "secrets/secret_keys.hpp"

#include "logging/log.hpp"
#include "secrets/credential_store.hpp"
#include "store/json_store.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace quillbird::secrets {
namespace {

constexpr std::string_view kNoCredentialStore = "no credential store answers";

// Only a hand-edited record reaches the last generation; counting starts over past the plain name rather than
// wrapping onto it. The file names only the last one then, so the first is free.
std::uint64_t next_generation(std::uint64_t current)
{
    return current == std::numeric_limits<std::uint64_t>::max() ? 1 : current + 1;
}

// The listed keys; anything in the list that is not a string is dropped.
std::vector<std::string> listed_keys(const std::optional<nlohmann::json>& list)
{
    std::vector<std::string> keys;
    if (!list || !list->is_array()) {
        return keys;
    }
    for (const auto& entry : *list) {
        if (entry.is_string()) {
            keys.push_back(entry.get<std::string>());
        }
    }
    return keys;
}

}  // namespace

FallbackNotice::FallbackNotice(std::string_view target, std::string_view secrets_name)
    : target_(target)
    , secrets_name_(secrets_name)
{}

void FallbackNotice::kept_in_file(std::string_view file_name, std::string_view reason)
{
    if (kept_in_file_logged_.test_and_set()) {
        return;
    }
    logging::warn(target_,
                  "no credential store took the {} ({}); they stay in {}, readable by this user only",
                  secrets_name_,
                  reason,
                  file_name);
}

void FallbackNotice::unreadable(std::string_view reason)
{
    if (unreadable_logged_.test_and_set()) {
        return;
    }
    logging::warn(target_, "could not read the {} from the credential store ({})", secrets_name_, reason);
}

void FallbackNotice::not_removed(std::string_view reason) const
{
    logging::warn(target_, "could not remove the {} from the credential store ({})", secrets_name_, reason);
}

void FallbackNotice::not_listed(std::string_view reason) const
{
    logging::warn(target_, "could not list the {} in the credential store ({})", secrets_name_, reason);
}

void FallbackNotice::not_forgotten(const std::vector<std::string>& names, std::string_view reason) const
{
    if (names.empty()) {
        return;
    }
    logging::error(target_,
                   "could not remove {} of the {} from the credential store ({}): {}",
                   names.size(),
                   secrets_name_,
                   reason,
                   fmt::join(names, ", "));
}

void FallbackNotice::maybe_not_forgotten(std::string_view reason) const
{
    logging::error(target_,
                   "could not list the {} in the credential store ({}): any but the names their generations reach "
                   "may remain there",
                   secrets_name_,
                   reason);
}

SecretKeys::SecretKeys(store::JsonStore& file,
                       std::string_view file_name,
                       CredentialStore& credentials,
                       FallbackNotice& notice)
    : file_(file)
    , file_name_(file_name)
    , credentials_(credentials)
    , notice_(notice)
{}

std::optional<nlohmann::json> SecretKeys::get(std::string_view key) const
{
    return read(key).value_or(std::nullopt);
}

std::expected<bool, std::string> SecretKeys::holds(std::string_view key, const std::optional<std::string>& value) const
{
    const auto stored = read(key);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (!*stored || !(*stored)->is_string()) {
        return !value;
    }
    return value == (*stored)->get_ref<const std::string&>();
}

std::expected<std::optional<nlohmann::json>, std::string> SecretKeys::read(std::string_view key) const
{
    const auto name = held_name(key);
    if (!name) {
        return file_.get(key);
    }
    auto secret = read_credential(*name);
    // A save in this process may retire the name between reading the file and reading the secret; the file then
    // names the new secret.
    if (!secret || !*secret) {
        if (const auto now_named = held_name(key); now_named != name) {
            return now_named ? read_credential(*now_named) : file_.get(key);
        }
    }
    return secret;
}

std::expected<std::optional<nlohmann::json>, std::string> SecretKeys::read_credential(const std::string& name) const
{
    if (!credentials_.available()) {
        notice_.unreadable(kNoCredentialStore);
        return std::unexpected(std::string(kNoCredentialStore));
    }
    auto secret = credentials_.get(name);
    if (!secret) {
        notice_.unreadable(secret.error());
        return std::unexpected(std::move(secret.error()));
    }
    if (!*secret) {
        return std::nullopt;
    }
    return nlohmann::json(std::move(**secret));
}

void SecretKeys::set(std::string_view key, const std::string& secret)
{
    adopt_earlier_release_list();
    // Counted on from whatever generation the file recorded last, so the new name is never the one it names now.
    const auto current = held_generation(key).value_or(0);
    // Whichever way this write goes, once the file is saved it names neither of these. The one before the current
    // generation is a secret that an earlier save which failed or was cut short may have left.
    replaced_.push_back(credential_name(key, current));
    if (current > 0) {
        replaced_.push_back(credential_name(key, current - 1));
    }
    std::string reason(kNoCredentialStore);
    if (credentials_.available()) {
        const auto next = next_generation(current);
        auto name = credential_name(key, next);
        const auto stored = credentials_.set(name, secret);
        if (stored) {
            written_.push_back(std::move(name));
            // Recorded first, so a reader in between finds the new secret rather than no key at all.
            set_held_generation(key, next);
            file_.remove(key);
            return;
        }
        reason = stored.error();
    }
    notice_.kept_in_file(file_name_, reason);
    // The key in the file wins over its generation when reading; the generation stays, so the next write counts
    // on past the name the saved file may still name.
    file_.set(key, secret);
}

void SecretKeys::remove_unnamed()
{
    if (const auto names = stored_names()) {
        std::vector<std::string> unnamed;
        for (const auto& name : *names) {
            const auto key = std::string_view(name).substr(file_name_.size() + 1);
            if (held_name(key.substr(0, key.find('#'))) != name) {
                unnamed.push_back(name);
            }
        }
        remove_names(unnamed);
    } else {
        remove_names(replaced_);
    }
    replaced_.clear();
    written_.clear();
}

void SecretKeys::remove_written()
{
    remove_names(written_);
    written_.clear();
    replaced_.clear();
}

void SecretKeys::forget(std::initializer_list<std::string_view> keys)
{
    if (!credentials_.available()) {
        notice_.not_forgotten(held_names(keys), kNoCredentialStore);
        return;
    }
    const auto listed = listed_names();
    if (!listed) {
        notice_.not_forgotten(remove_names(reachable_names(keys)), "removing them failed");
        notice_.maybe_not_forgotten(listed.error());
        return;
    }
    remove_names(*listed);
    // A removal may pass over an item without an error: the Secret Service's clear skips locked collections.
    const auto left = listed_names();
    if (!left) {
        notice_.maybe_not_forgotten(left.error());
        return;
    }
    notice_.not_forgotten(*left, "still there after removing them");
}

Result<void> SecretKeys::clear_file(std::initializer_list<std::string_view> keys,
                                    const std::function<Result<void>()>& save)
{
    const auto saved_generations = file_.get(kHeldSecretsKey);
    forget(keys);
    file_.clear();
    auto saved = save();
    if (!saved && saved_generations) {
        file_.set(kHeldSecretsKey, *saved_generations);
    }
    return saved;
}

std::vector<std::string> SecretKeys::reachable_names(std::initializer_list<std::string_view> keys) const
{
    std::vector<std::string> names;
    for (const auto key : keys) {
        // The plain name an earlier release used, one that a save left behind, the current generation, and a
        // stray of a save that never happened.
        const auto current = held_generation(key).value_or(0);
        names.push_back(credential_name(key, 0));
        if (current > 1) {
            names.push_back(credential_name(key, current - 1));
        }
        if (current > 0) {
            names.push_back(credential_name(key, current));
        }
        names.push_back(credential_name(key, next_generation(current)));
    }
    return names;
}

std::vector<std::string> SecretKeys::held_names(std::initializer_list<std::string_view> keys) const
{
    std::vector<std::string> names;
    for (const auto key : keys) {
        if (auto name = held_name(key)) {
            names.push_back(std::move(*name));
        }
    }
    return names;
}

std::optional<std::vector<std::string>> SecretKeys::stored_names() const
{
    if (!credentials_.available()) {
        return std::nullopt;
    }
    auto names = listed_names();
    if (!names) {
        notice_.not_listed(names.error());
        return std::nullopt;
    }
    return std::move(*names);
}

std::expected<std::vector<std::string>, std::string> SecretKeys::listed_names() const
{
    return credentials_.names_starting_with(fmt::format("{}/", file_name_));
}

std::vector<std::string> SecretKeys::remove_names(const std::vector<std::string>& names)
{
    if (!credentials_.available()) {
        return names;
    }
    std::vector<std::string> not_removed;
    for (const auto& name : names) {
        if (const auto removed = credentials_.remove(name); !removed) {
            notice_.not_removed(removed.error());
            not_removed.push_back(name);
        }
    }
    return not_removed;
}

std::optional<std::string> SecretKeys::held_name(std::string_view key) const
{
    if (const auto earlier = file_.get(kEarlierReleaseHeldKeysKey)) {
        const auto keys = listed_keys(earlier);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            return std::nullopt;
        }
        return credential_name(key, 0);
    }
    // A release that knows nothing of generations writes a secret it cannot hold into the file and leaves the
    // generations as they were.
    if (file_.get(key)) {
        return std::nullopt;
    }
    const auto generation = held_generation(key);
    if (!generation) {
        return std::nullopt;
    }
    return credential_name(key, *generation);
}

std::optional<std::uint64_t> SecretKeys::held_generation(std::string_view key) const
{
    const auto held = file_.get(kHeldSecretsKey);
    if (!held || !held->is_object()) {
        return std::nullopt;
    }
    const auto found = held->find(key);
    if (found == held->end() || !found->is_number_unsigned()) {
        return std::nullopt;
    }
    return found->get<std::uint64_t>();
}

void SecretKeys::set_held_generation(std::string_view key, std::uint64_t generation)
{
    auto held = file_.get(kHeldSecretsKey).value_or(nlohmann::json::object());
    if (!held.is_object()) {
        held = nlohmann::json::object();
    }
    held[std::string(key)] = generation;
    file_.set(kHeldSecretsKey, std::move(held));
}

void SecretKeys::adopt_earlier_release_list()
{
    const auto earlier = file_.get(kEarlierReleaseHeldKeysKey);
    if (!earlier) {
        return;
    }
    // Generations left by a run of this release before the earlier one saved the file name nothing now.
    auto held = nlohmann::json::object();
    for (const auto& key : listed_keys(earlier)) {
        held[key] = std::uint64_t{0};
    }
    if (held.empty()) {
        file_.remove(kHeldSecretsKey);
    } else {
        file_.set(kHeldSecretsKey, std::move(held));
    }
    file_.remove(kEarlierReleaseHeldKeysKey);
}

std::string SecretKeys::credential_name(std::string_view key, std::uint64_t generation) const
{
    if (generation == 0) {
        return fmt::format("{}/{}", file_name_, key);
    }
    return fmt::format("{}/{}#{}", file_name_, key, generation);
}

}  // namespace quillbird::secrets
