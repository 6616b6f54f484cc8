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

void FallbackNotice::not_put_back(std::string_view reason) const
{
    logging::warn(target_, "could not put the earlier {} back in the credential store ({})", secrets_name_, reason);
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
    if (!held_in_credential_store(key)) {
        return file_.get(key);
    }
    if (!credentials_.available()) {
        notice_.unreadable(kNoCredentialStore);
        return std::nullopt;
    }
    auto secret = credentials_.get(credential_name(key));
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
    std::string reason(kNoCredentialStore);
    if (credentials_.available()) {
        const auto stored = credentials_.set(credential_name(key), secret);
        if (stored) {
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

void SecretKeys::forget(std::initializer_list<std::string_view> keys)
{
    if (!credentials_.available()) {
        return;
    }
    for (const auto key : keys) {
        if (const auto removed = credentials_.remove(credential_name(key)); !removed) {
            notice_.not_removed(removed.error());
        }
    }
}

SecretKeys::Previous SecretKeys::previous(std::initializer_list<std::string_view> keys) const
{
    Previous previous;
    if (!credentials_.available()) {
        return previous;
    }
    for (const auto key : keys) {
        auto name = credential_name(key);
        auto secret = credentials_.get(name);
        if (!secret) {
            notice_.unreadable(secret.error());
        }
        previous.by_name.emplace_back(std::move(name), secret.value_or(std::nullopt));
    }
    return previous;
}

void SecretKeys::put_back(const Previous& previous)
{
    for (const auto& [name, secret] : previous.by_name) {
        const auto restored = secret ? credentials_.set(name, *secret) : credentials_.remove(name);
        if (!restored) {
            notice_.not_put_back(restored.error());
        }
    }
}

std::string SecretKeys::credential_name(std::string_view key) const
{
    return fmt::format("{}/{}", file_name_, key);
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
