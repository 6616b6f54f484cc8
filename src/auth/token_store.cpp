#include "auth/token_store.hpp"

#include "secrets/credential_store.hpp"
#include "secrets/secret_keys.hpp"
#include "secrets/token_expiry.hpp"
#include "store/json_store.hpp"

namespace quillbird::auth {
namespace {

constexpr std::string_view kLogTarget = "quillbird_desktop_lib::auth::token_store";
constexpr std::string_view kCannotOpen = "Something went wrong. Please restart the app.";
constexpr std::string_view kClockBeforeEpoch = "Something went wrong. Please restart the app.";
constexpr std::string_view kCannotSave = "Could not save your session. Please try again.";
constexpr std::string_view kBadExpiry = "Session expired. Please sign in again.";

secrets::FallbackNotice& fallback_notice()
{
    static secrets::FallbackNotice notice(kLogTarget, "sign-in tokens");
    return notice;
}

secrets::SecretKeys secret_keys(const app::AppHandle& app, store::JsonStore& file)
{
    return secrets::SecretKeys(file, kTokenStoreFile, app.credentials, fallback_notice());
}

Result<std::uint64_t> now_seconds(const app::AppHandle& app)
{
    const auto now = secrets::unix_seconds(app.wall_clock());
    if (!now) {
        return fail(AppError::state_message(std::string(kClockBeforeEpoch)));
    }
    return *now;
}

Result<void> save_file(store::JsonStore& file)
{
    if (!file.save()) {
        return fail(AppError::auth_message(std::string(kCannotSave)));
    }
    return {};
}

// Whether the stored refresh token (nothing: none, or not a string) is still this one. A failed read is not an
// answer: the caller fails with it, and stores or clears nothing.
Result<bool> holds_refresh_token(const secrets::SecretKeys& secrets, const std::optional<std::string>& token)
{
    const auto holds = secrets.holds(kRefreshTokenKey, token);
    if (!holds) {
        return fail(AppError::auth_message(std::string(kCannotOpen)));
    }
    return *holds;
}

// The caller holds the file's update lock.
Result<void> clear_open_store(const app::AppHandle& app, store::JsonStore& file)
{
    return secret_keys(app, file).clear_file({kAccessTokenKey, kRefreshTokenKey}, [&file] { return save_file(file); });
}

// Saves the tokens; with `renewed_with`, only while the stored refresh token is still that one (false otherwise).
// The new tokens go under names the saved file does not use, so the save switches tokens and expiry in one step. A
// failed save keeps the new values in the open store for this run, and the earlier secrets for the file they still
// belong to.
Result<bool> save_tokens_while_held(const app::AppHandle& app,
                                    const TokenResponse& tokens,
                                    const std::string* renewed_with)
{
    const auto file = open_token_store(app);
    if (!file) {
        return fail(file.error());
    }
    const auto now = now_seconds(app);
    if (!now) {
        return fail(now.error());
    }
    const auto updating = (*file)->lock_updates();
    auto secrets = secret_keys(app, **file);
    if (renewed_with) {
        const auto holds = holds_refresh_token(secrets, *renewed_with);
        if (!holds || !*holds) {
            return holds;
        }
    }
    secrets.set(kAccessTokenKey, tokens.access_token);
    secrets.set(kRefreshTokenKey, tokens.refresh_token);
    (*file)->set(kAccessTokenExpiresAtKey, secrets::early_expiry(*now, tokens.expires_in));
    if (auto saved = save_file(**file); !saved) {
        return fail(saved.error());
    }
    secrets.remove_unnamed();
    return true;
}

}  // namespace

Result<std::shared_ptr<store::JsonStore>> open_token_store(const app::AppHandle& app)
{
    auto opened = app.stores.open(kTokenStoreFile);
    if (!opened) {
        return fail(AppError::auth_message(std::string(kCannotOpen)));
    }
    return std::move(*opened);
}

Result<void> save_tokens(const app::AppHandle& app, const TokenResponse& tokens)
{
    if (auto saved = save_tokens_while_held(app, tokens, nullptr); !saved) {
        return fail(saved.error());
    }
    return {};
}

Result<bool> save_renewed_tokens(const app::AppHandle& app,
                                 const TokenResponse& tokens,
                                 const std::string& renewed_with)
{
    return save_tokens_while_held(app, tokens, &renewed_with);
}

Result<std::optional<std::string>> read_stored_token(const app::AppHandle& app, std::string_view key)
{
    const auto file = open_token_store(app);
    if (!file) {
        return fail(file.error());
    }
    const auto value = secret_keys(app, **file).get(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

Result<bool> has_unexpired_access_token(const app::AppHandle& app)
{
    const auto file = open_token_store(app);
    if (!file) {
        return fail(file.error());
    }
    // Presence alone counts: a stored null still has an access token.
    if (!secret_keys(app, **file).get(kAccessTokenKey)) {
        return false;
    }
    const auto stored = (*file)->get(kAccessTokenExpiresAtKey);
    if (!stored) {
        return false;
    }
    const auto expires_at = secrets::stored_expiry(*stored);
    if (!expires_at) {
        return fail(AppError::auth_message(std::string(kBadExpiry)));
    }
    const auto now = now_seconds(app);
    if (!now) {
        return fail(now.error());
    }
    return *now < *expires_at;
}

Result<void> clear_tokens(const app::AppHandle& app)
{
    const auto file = open_token_store(app);
    if (!file) {
        return fail(file.error());
    }
    const auto updating = (*file)->lock_updates();
    return clear_open_store(app, **file);
}

Result<secrets::GuardedClear> clear_refused_tokens(const app::AppHandle& app, const std::optional<std::string>& refused)
{
    const auto file = open_token_store(app);
    if (!file) {
        return secrets::GuardedClear::after(fail(file.error()));
    }
    const auto updating = (*file)->lock_updates();
    const auto holds = holds_refresh_token(secret_keys(app, **file), refused);
    if (!holds) {
        return fail(holds.error());
    }
    if (!*holds) {
        return secrets::GuardedClear{};
    }
    return secrets::GuardedClear::after(clear_open_store(app, **file));
}

}  // namespace quillbird::auth
