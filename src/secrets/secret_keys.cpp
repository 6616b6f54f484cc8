#include "secrets/secret_keys.hpp"

#include "logging/log.hpp"
#include "secrets/credential_store.hpp"
#include "store/json_store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace quillbird::secrets {
namespace {

constexpr std::string_view kNoCredentialStore = "no credential store answers";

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
    const auto name = held_name(key);
    if (!name) {
        return file_.get(key);
    }
    auto secret = read_credential(*name);
    // A save in this process may retire the name between reading the file and reading the secret; the file then
    // names the new secret.
    if (!secret) {
        if (const auto now_named = held_name(key); now_named != name) {
            return now_named ? read_credential(*now_named) : file_.get(key);
        }
    }
    return secret;
}

std::optional<nlohmann::json> SecretKeys::read_credential(const std::string& name) const
{
    if (!credentials_.available()) {
        notice_.unreadable(kNoCredentialStore);
        return std::nullopt;
    }
    auto secret = credentials_.get(name);
    if (!secret) {
        notice_.unreadable(secret.error());
        return std::nullopt;
    }
    if (!*secret) {
        return std::nullopt;
    }
    return nlohmann::json(std::move(**secret));
}

void SecretKeys::set(std::string_view key, const std::string& secret)
{
    const auto current = generation(key);
    // Whichever way this write goes, once the file is saved it names neither of these. The one before the current
    // generation is a secret that an earlier save which failed or was cut short may have left.
    replaced_.push_back(credential_name(key, current));
    if (current > 0) {
        replaced_.push_back(credential_name(key, current - 1));
    }
    std::string reason(kNoCredentialStore);
    if (credentials_.available()) {
        auto name = credential_name(key, current + 1);
        const auto stored = credentials_.set(name, secret);
        if (stored) {
            written_.push_back(std::move(name));
            set_generation(key, current + 1);
            // Listed first, so a reader in between finds the new secret rather than no key at all.
            mark_held(key, true);
            file_.remove(key);
            return;
        }
        reason = stored.error();
    }
    notice_.kept_in_file(file_name_, reason);
    file_.set(key, secret);
    mark_held(key, false);
}

void SecretKeys::remove_replaced()
{
    remove_names(replaced_);
    written_.clear();
}

void SecretKeys::remove_written()
{
    remove_names(written_);
    replaced_.clear();
}

void SecretKeys::forget(std::initializer_list<std::string_view> keys)
{
    std::vector<std::string> names;
    for (const auto key : keys) {
        // The current generation, a stray of a save that never happened, and one that a save left behind.
        const auto current = generation(key);
        names.push_back(credential_name(key, current));
        names.push_back(credential_name(key, current + 1));
        if (current > 0) {
            names.push_back(credential_name(key, current - 1));
        }
    }
    remove_names(names);
}

void SecretKeys::remove_names(std::vector<std::string>& names)
{
    if (credentials_.available()) {
        for (const auto& name : names) {
            if (const auto removed = credentials_.remove(name); !removed) {
                notice_.not_removed(removed.error());
            }
        }
    }
    names.clear();
}

std::uint64_t SecretKeys::generation(std::string_view key) const
{
    const auto generations = file_.get(kGenerationsKey);
    if (!generations || !generations->is_object()) {
        return 0;
    }
    const auto found = generations->find(key);
    if (found == generations->end() || !found->is_number_unsigned()) {
        return 0;
    }
    return found->get<std::uint64_t>();
}

void SecretKeys::set_generation(std::string_view key, std::uint64_t generation)
{
    auto generations = file_.get(kGenerationsKey).value_or(nlohmann::json::object());
    if (!generations.is_object()) {
        generations = nlohmann::json::object();
    }
    generations[std::string(key)] = generation;
    file_.set(kGenerationsKey, std::move(generations));
}

std::string SecretKeys::credential_name(std::string_view key, std::uint64_t generation) const
{
    if (generation == 0) {
        return fmt::format("{}/{}", file_name_, key);
    }
    return fmt::format("{}/{}#{}", file_name_, key, generation);
}

std::optional<std::string> SecretKeys::held_name(std::string_view key) const
{
    if (!held_in_credential_store(key)) {
        return std::nullopt;
    }
    return credential_name(key, generation(key));
}

bool SecretKeys::held_in_credential_store(std::string_view key) const
{
    const auto keys = listed_keys(file_.get(kHeldKeysKey));
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void SecretKeys::mark_held(std::string_view key, bool held)
{
    auto keys = listed_keys(file_.get(kHeldKeysKey));
    std::erase(keys, key);
    if (held) {
        keys.emplace_back(key);
    }
    if (keys.empty()) {
        file_.remove(kHeldKeysKey);
    } else {
        file_.set(kHeldKeysKey, keys);
    }
}

}  // namespace quillbird::secrets
