/*
 * Reads and writes a Google service's tokens and account details in a JSON store file, passing the
 * two token values through secrets::SecretKeys. Each public function opens the file by name
 * through open_store. Every function that writes takes the file's update lock before it reads any
 * state it depends on, so a check and the save that follows fall in one update. Tokens are written
 * by set_tokens and then save_file. secrets.remove_unnamed is called only after a save succeeds. A
 * failed connection save restores the snapshot taken by connection_file_keys.
 */
#include "integrations/google/token_store.hpp"

#include "secrets/credential_store.hpp"
#include "secrets/secret_keys.hpp"
#include "secrets/token_expiry.hpp"
#include "store/json_store.hpp"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillbird::integrations::google {
namespace {

// The log target and label for the shared FallbackNotice. The constants below are the user-facing
// text of each failure.
constexpr std::string_view kLogTarget = "quillbird_desktop_lib::integrations::google::token_store";
constexpr std::string_view kCannotOpen = "Could not access secure storage. Please restart the app.";
constexpr std::string_view kCannotSave = "Could not save connection. Please try again.";
constexpr std::string_view kCannotClear = "Could not clear connection data. Please try again.";
constexpr std::string_view kClockBeforeEpoch = "Something went wrong. Please restart the app.";
constexpr std::string_view kBadExpiry = "Your connection has expired. Please reconnect in Settings.";

// A function-local static, built on first use, so every SecretKeys made in this file shares one
// notice.
secrets::FallbackNotice& fallback_notice()
{
    static secrets::FallbackNotice notice(kLogTarget, "Google tokens");
    return notice;
}

// Every caller builds its own SecretKeys over the open file, the app's credential store and the
// one shared notice.
secrets::SecretKeys secret_keys(const app::AppHandle& app, store::JsonStore& file, std::string_view store_file)
{
    return secrets::SecretKeys(file, store_file, app.credentials, fallback_notice());
}

// On failure, returns an integration error with kCannotOpen and the store's own message as the
// diagnostic. On success, hands over the shared pointer to the open file.
Result<std::shared_ptr<store::JsonStore>> open_store(const app::AppHandle& app, std::string_view store_file)
{
    auto opened = app.stores.open(store_file);
    if (!opened) {
        return fail(AppError::integration(std::string(kCannotOpen), opened.error().message()));
    }
    return std::move(*opened);
}

// Returns the wall clock in Unix seconds. An empty result from unix_seconds, the clock-before-1970
// case, becomes a state error with kClockBeforeEpoch.
Result<std::uint64_t> now_seconds(const app::AppHandle& app)
{
    const auto now = secrets::unix_seconds(app.wall_clock());
    if (!now) {
        return fail(AppError::state_message(std::string(kClockBeforeEpoch)));
    }
    return *now;
}

// A failed save becomes an integration error with the caller's message, keeping the store's
// message as the diagnostic.
Result<void> save_file(store::JsonStore& file, std::string_view failure_message)
{
    if (auto saved = file.save(); !saved) {
        return fail(AppError::integration(std::string(failure_message), saved.error().message()));
    }
    return {};
}

// The token keys as one write sets them; the caller saves, then tells `secrets` how that went.
Result<void> set_tokens(const app::AppHandle& app,
                        store::JsonStore& file,
                        secrets::SecretKeys& secrets,
                        const std::string& access_token,
                        std::uint64_t lifetime_seconds,
                        const std::optional<std::string>& refresh_token)
{
    // The clock is read before anything is set, so a clock before the epoch leaves the file and
    // the secret holder untouched.
    const auto now = now_seconds(app);
    if (!now) {
        return fail(now.error());
    }
    secrets.set(kGoogleAccessTokenKey, access_token);
    // The expiry ends 30 s before the granted lifetime, so now 1000 with lifetime 3600 stores
    // 4570.
    file.set(kGoogleAccessTokenExpiresAtKey, secrets::early_expiry(*now, lifetime_seconds));
    // Without a new refresh token, the stored one stays as it is.
    if (refresh_token) {
        secrets.set(kGoogleRefreshTokenKey, *refresh_token);
    }
    return {};
}

// Every file key a connection is made of, including where its secrets are held in the credential store.
constexpr std::array kConnectionFileKeys{kGoogleAccessTokenKey,
                                         kGoogleAccessTokenExpiresAtKey,
                                         kGoogleRefreshTokenKey,
                                         kGoogleEmailKey,
                                         kGoogleUserIdKey,
                                         secrets::kEarlierReleaseHeldKeysKey,
                                         secrets::kHeldSecretsKey};

using FileKeys = std::vector<std::pair<std::string_view, std::optional<nlohmann::json>>>;

// Records each connection key's current value, or nullopt for an absent key, so that put_back can
// restore the file exactly.
FileKeys connection_file_keys(const store::JsonStore& file)
{
    FileKeys keys;
    for (const auto key : kConnectionFileKeys) {
        keys.emplace_back(key, file.get(key));
    }
    return keys;
}

// Present values are set again, and keys that were absent at snapshot time are removed, which also
// drops keys the failed attempt added.
void put_back(store::JsonStore& file, const FileKeys& keys)
{
    for (const auto& [key, value] : keys) {
        if (value) {
            file.set(key, *value);
        } else {
            file.remove(key);
        }
    }
}

// Whether the stored connection still holds this token under `key`. A failed read is not an answer: taken for
// "another token", it would drop a renewal the provider granted and hand out the expired access token.
Result<bool> holds_token(const secrets::SecretKeys& secrets, std::string_view key, const std::string& token)
{
    const auto holds = secrets.holds(key, token);
    if (!holds) {
        // The read error's text becomes the diagnostic under kCannotOpen.
        return fail(AppError::integration(std::string(kCannotOpen), holds.error()));
    }
    return *holds;
}

// The caller holds the file's update lock.
Result<void> clear_open_store(const app::AppHandle& app, store::JsonStore& file, std::string_view store_file)
{
    // clear_file receives the two secret keys and a callback that saves with kCannotClear, so the
    // save runs from within clear_file.
    return secret_keys(app, file, store_file).clear_file({kGoogleAccessTokenKey, kGoogleRefreshTokenKey}, [&file] {
        return save_file(file, kCannotClear);
    });
}

Result<void> store_plain_string(const app::AppHandle& app,
                                std::string_view store_file,
                                std::string_view key,
                                const std::string& value)
{
    // The e-mail and account id are plain file values, written without SecretKeys. The lock keeps
    // this set-and-save from interleaving with another update of the same file.
    const auto file = open_store(app, store_file);
    if (!file) {
        return fail(file.error());
    }
    const auto updating = (*file)->lock_updates();
    (*file)->set(key, value);
    return save_file(**file, kCannotSave);
}

}  // namespace

Result<std::optional<std::string>> read_store_string(const app::AppHandle& app,
                                                     std::string_view store_file,
                                                     std::string_view key)
{
    const auto file = open_store(app, store_file);
    if (!file) {
        return fail(file.error());
    }
    // The value is read through SecretKeys, because the token keys may be held in the credential
    // store. A non-string value, such as a number, counts as absent rather than as an error.
    const auto value = secret_keys(app, **file, store_file).get(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

Result<bool> store_google_tokens(const app::AppHandle& app,
                                 std::string_view store_file,
                                 const std::string& access_token,
                                 std::uint64_t lifetime_seconds,
                                 const std::optional<std::string>& refresh_token,
                                 const std::optional<std::string>& renewed_with)
{
    const auto file = open_store(app, store_file);
    if (!file) {
        return fail(file.error());
    }
    // The lock is taken before the check, so no other update can change the refresh token between
    // the check and the save.
    const auto updating = (*file)->lock_updates();
    auto secrets = secret_keys(app, **file, store_file);
    if (renewed_with) {
        const auto holds = holds_token(secrets, kGoogleRefreshTokenKey, *renewed_with);
        // A read failure or a different stored refresh token returns holds itself, either the
        // error or false, and nothing has been written yet.
        if (!holds || !*holds) {
            return holds;
        }
    }
    if (auto set = set_tokens(app, **file, secrets, access_token, lifetime_seconds, refresh_token); !set) {
        return fail(set.error());
    }
    if (auto saved = save_file(**file, kCannotSave); !saved) {
        return fail(saved.error());
    }
    // Reached only after the save has succeeded.
    secrets.remove_unnamed();
    return true;
}

Result<void> store_google_connection(const app::AppHandle& app,
                                     std::string_view store_file,
                                     const GoogleConnection& connection)
{
    const auto file = open_store(app, store_file);
    if (!file) {
        return fail(file.error());
    }
    // The new tokens go under names the saved file does not use, so the save switches accounts in one step. A
    // save that fails puts the previous connection back in memory and removes only what this attempt wrote.
    const auto updating = (*file)->lock_updates();
    auto secrets = secret_keys(app, **file, store_file);
    // The snapshot is taken before any key is set, so it holds exactly the previous connection.
    const auto previous_keys = connection_file_keys(**file);
    if (auto set = set_tokens(
            app, **file, secrets, connection.access_token, connection.lifetime_seconds, connection.refresh_token);
        !set) {
        return fail(set.error());
    }
    (*file)->set(kGoogleEmailKey, connection.email);
    (*file)->set(kGoogleUserIdKey, connection.user_id);
    auto saved = save_file(**file, kCannotSave);
    if (saved) {
        secrets.remove_unnamed();
    } else {
        put_back(**file, previous_keys);
        secrets.remove_written();
    }
    // Returns the save's own result: success, or the kCannotSave error.
    return saved;
}

Result<void> store_google_email(const app::AppHandle& app, std::string_view store_file, const std::string& email)
{
    return store_plain_string(app, store_file, kGoogleEmailKey, email);
}

Result<void> store_google_user_id(const app::AppHandle& app, std::string_view store_file, const std::string& user_id)
{
    return store_plain_string(app, store_file, kGoogleUserIdKey, user_id);
}

Result<bool> has_refresh_token(const app::AppHandle& app, std::string_view store_file)
{
    const auto refresh_token = read_store_string(app, store_file, kGoogleRefreshTokenKey);
    if (!refresh_token) {
        return fail(refresh_token.error());
    }
    // An empty string counts as not connected, the same as an absent or non-string value.
    return refresh_token->has_value() && !(*refresh_token)->empty();
}

Result<bool> has_unexpired_service_token(const app::AppHandle& app, std::string_view store_file)
{
    const auto file = open_store(app, store_file);
    if (!file) {
        return fail(file.error());
    }
    // Presence alone counts: a stored null still has an access token.
    if (!secret_keys(app, **file, store_file).get(kGoogleAccessTokenKey)) {
        return false;
    }
    // The expiry is a plain file value, read without SecretKeys.
    const auto stored = (*file)->get(kGoogleAccessTokenExpiresAtKey);
    if (!stored) {
        return false;
    }
    // A stored value that is not a non-negative integer is reported as an expired connection, not
    // as false.
    const auto expires_at = secrets::stored_expiry(*stored);
    if (!expires_at) {
        return fail(AppError::integration_message(std::string(kBadExpiry)));
    }
    const auto now = now_seconds(app);
    if (!now) {
        return fail(now.error());
    }
    // The comparison is strict, so an expiry of 4570 with now at 4570 already gives false.
    return *now < *expires_at;
}

Result<void> clear_service_store(const app::AppHandle& app, std::string_view store_file)
{
    const auto file = open_store(app, store_file);
    if (!file) {
        return fail(file.error());
    }
    const auto updating = (*file)->lock_updates();
    return clear_open_store(app, **file, store_file);
}

Result<secrets::GuardedClear> clear_service_store_holding(const app::AppHandle& app,
                                                          std::string_view store_file,
                                                          std::string_view key,
                                                          const std::string& token)
{
    const auto file = open_store(app, store_file);
    if (!file) {
        // A file that cannot be opened is put in the outcome through GuardedClear::after. It does
        // not fail the call.
        return secrets::GuardedClear::after(fail(file.error()));
    }
    const auto updating = (*file)->lock_updates();
    const auto holds = holds_token(secret_keys(app, **file, store_file), key, token);
    if (!holds) {
        // Only an unreadable stored token fails the call, and nothing has been cleared at that
        // point.
        return fail(holds.error());
    }
    if (!*holds) {
        // A default GuardedClear: another token or connection is stored now, so nothing is
        // cleared.
        return secrets::GuardedClear{};
    }
    return secrets::GuardedClear::after(clear_open_store(app, **file, store_file));
}

}  // namespace quillbird::integrations::google
