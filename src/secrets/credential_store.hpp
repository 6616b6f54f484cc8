// The operating system's store for secrets: the Secret Service on Linux, Credential Manager on Windows.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::secrets {

class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // False when no credential store answers on this machine; callers then keep secrets in their own file.
    virtual bool available() = 0;
    // Nothing when no secret is stored under that name. Errors carry the system's text, for the log only.
    virtual std::expected<std::optional<std::string>, std::string> get(std::string_view name) = 0;
    virtual std::expected<void, std::string> set(std::string_view name, std::string_view secret) = 0;
    // Removing a name that holds nothing succeeds.
    virtual std::expected<void, std::string> remove(std::string_view name) = 0;
    // Every name holding a secret that starts with `prefix`, in no set order.
    virtual std::expected<std::vector<std::string>, std::string> names_starting_with(std::string_view prefix) = 0;
};

// The credential store of the operating system the program runs on; `application` (the identifier) scopes the
// names, so two installs never see each other's secrets.
std::unique_ptr<CredentialStore> make_system_credential_store(std::string_view application);

}  // namespace quillbird::secrets
