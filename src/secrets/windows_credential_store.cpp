// Credential Manager: one generic credential per secret, named "<application>/<name>", kept for this user on this
// machine. The secret is stored as its UTF-8 bytes.

// Its target defines these for <windows.h> (src/secrets/CMakeLists.txt). Checked before any include, because some C++
// library headers define NOMINMAX themselves.
#if !defined(NOMINMAX) || !defined(WIN32_LEAN_AND_MEAN)
#    error "built without NOMINMAX and WIN32_LEAN_AND_MEAN"
#endif

#include "secrets/credential_store.hpp"
#include "text/windows_utf16.hpp"

#include <windows.h>

#include <fmt/format.h>
#include <wincred.h>

#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillbird::secrets {
namespace {

// A name that is never written: reading it tells whether Credential Manager answers at all.
constexpr std::string_view kProbeName = "probe";

// Wipes the secret bytes before handing the block back to CredFree, so a read secret does not stay
// in freed memory.
struct CredentialFree
{
    void operator()(PCREDENTIALW credential) const
    {
        // A credential with no secret may have a null blob, and only a real buffer is wiped.
        if (credential->CredentialBlob != nullptr) {
            SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
        }
        CredFree(credential);
    }
};

using CredentialPtr = std::unique_ptr<CREDENTIALW, CredentialFree>;

// The array CredEnumerateW returns; its secrets are not read.
struct CredentialListFree
{
    // The array is released with one CredFree and no wiping, since its entries are read only for
    // their type and name.
    void operator()(PCREDENTIALW* list) const { CredFree(list); }
};

using CredentialListPtr = std::unique_ptr<PCREDENTIALW, CredentialListFree>;

// Gives the call and the raw GetLastError code, such as "CredReadW failed with Windows error 5";
// the code is not interpreted.
std::string windows_error(std::string_view call, DWORD code)
{
    return fmt::format("{} failed with Windows error {}", call, code);
}

// UTF-16 for the wide API; nothing when the text is not UTF-8.
std::optional<std::wstring> widen(std::string_view text)
{
    // Empty text is answered here, because a zero length makes MultiByteToWideChar return 0, which
    // the check below would read as a failure.
    if (text.empty()) {
        return std::wstring();
    }
    // The API takes an int length, so longer text cannot be passed at all.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    // The first call only measures. MB_ERR_INVALID_CHARS makes invalid UTF-8 fail instead of being
    // replaced, so two different byte strings never map to one name.
    const int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wide_length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    // The second call fills the buffer; a count that differs from the measured one counts as
    // failure.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wide_length)
        != wide_length) {
        return std::nullopt;
    }
    return wide;
}

// Every name gets the "<application>/" prefix on the way in and loses it on the way out, so
// callers see only their own names.
class WindowsCredentialStore final : public CredentialStore
{
public:
    explicit WindowsCredentialStore(std::string_view application)
        : application_(application)
    {}

    bool available() override
    {
        // call_once runs the probe at most once per object, even with concurrent callers. Every
        // later call returns the cached answer, so a store that becomes reachable later is still
        // reported unavailable.
        std::call_once(probed_, [this] { available_ = probe(); });
        return available_;
    }

    std::expected<std::optional<std::string>, std::string> get(std::string_view name) override
    {
        const auto target = target_name(name);
        if (!target) {
            return std::unexpected(std::string("the credential name is not UTF-8"));
        }
        PCREDENTIALW raw = nullptr;
        if (!CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
            const DWORD code = GetLastError();
            // A missing secret is absence, not an error: the caller gets an empty optional, while
            // any other code returns the reason.
            if (code == ERROR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::unexpected(windows_error("CredReadW", code));
        }
        // Ownership is taken straight after a successful read, so the blob is wiped and freed on
        // every path out.
        const CredentialPtr credential(raw);
        const auto* bytes = reinterpret_cast<const char*>(credential->CredentialBlob);
        // The size is used only with a non-null pointer, so a credential with no blob reads as "".
        return std::string(bytes, bytes == nullptr ? 0 : credential->CredentialBlobSize);
    }

    std::expected<void, std::string> set(std::string_view name, std::string_view secret) override
    {
        auto target = target_name(name);  // the API takes a writable name
        if (!target) {
            return std::unexpected(std::string("the credential name is not UTF-8"));
        }
        // Checked before the cast to DWORD, so an oversized secret is refused instead of being cut
        // short.
        if (secret.size() > static_cast<std::size_t>(CRED_MAX_CREDENTIAL_BLOB_SIZE)) {
            return std::unexpected(
                fmt::format("the secret is longer than Credential Manager's {} bytes", CRED_MAX_CREDENTIAL_BLOB_SIZE));
        }
        // The API takes a writable blob; it gets a copy that is wiped afterwards.
        std::string blob(secret);
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target->data();
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        const BOOL written = CredWriteW(&credential, 0);
        // The error code is read straight after the write, before any other call can change it.
        const DWORD code = GetLastError();
        // The copy is wiped whether or not the write succeeded.
        SecureZeroMemory(blob.data(), blob.size());
        if (!written) {
            return std::unexpected(windows_error("CredWriteW", code));
        }
        return {};
    }

    std::expected<void, std::string> remove(std::string_view name) override
    {
        const auto target = target_name(name);
        if (!target) {
            return std::unexpected(std::string("the credential name is not UTF-8"));
        }
        if (!CredDeleteW(target->c_str(), CRED_TYPE_GENERIC, 0)) {
            const DWORD code = GetLastError();
            // Removing a name that is not there succeeds, so removing the same name twice is not
            // an error.
            if (code != ERROR_NOT_FOUND) {
                return std::unexpected(windows_error("CredDeleteW", code));
            }
        }
        return {};
    }

    std::expected<std::vector<std::string>, std::string> names_starting_with(std::string_view prefix) override
    {
        const auto filter = widen(fmt::format("{}/{}*", application_, prefix));
        if (!filter) {
            return std::unexpected(std::string("the credential name is not UTF-8"));
        }
        DWORD count = 0;
        PCREDENTIALW* raw = nullptr;
        if (!CredEnumerateW(filter->c_str(), 0, &count, &raw)) {
            const DWORD code = GetLastError();
            if (code == ERROR_NOT_FOUND) {
                // No match is an empty list, not a failure.
                return std::vector<std::string>();
            }
            return std::unexpected(windows_error("CredEnumerateW", code));
        }
        const CredentialListPtr credentials(raw);
        const std::string own_prefix = application_ + "/";
        std::vector<std::string> names;
        for (DWORD index = 0; index < count; ++index) {
            const auto* credential = credentials.get()[index];
            // Only generic credentials that have a name are considered.
            if (credential->Type != CRED_TYPE_GENERIC || credential->TargetName == nullptr) {
                continue;
            }
            const auto target = text::narrow(credential->TargetName);
            // Only names that carry the application's prefix are kept, and the prefix is cut off,
            // so "app/tokens.json/x" comes back as "tokens.json/x".
            if (target.starts_with(own_prefix)) {
                names.push_back(target.substr(own_prefix.size()));
            }
        }
        return names;
    }

private:
    std::optional<std::wstring> target_name(std::string_view name) const
    {
        return widen(fmt::format("{}/{}", application_, name));
    }

    // A logon session without a credential store (a service account, some remote sessions) refuses every call.
    bool probe() const
    {
        const auto target = target_name(kProbeName);
        if (!target) {
            return false;
        }
        PCREDENTIALW raw = nullptr;
        // If something did store a credential under the probe name, reading it still proves the
        // store answers; the credential is wiped and freed at once.
        if (CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
            const CredentialPtr credential(raw);
            return true;
        }
        // "Not found" means the store answered. Any other failure marks it unavailable for the
        // life of this object.
        return GetLastError() == ERROR_NOT_FOUND;
    }

    const std::string application_;
    std::once_flag probed_;
    bool available_ = false;
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store(std::string_view application)
{
    return std::make_unique<WindowsCredentialStore>(application);
}

}  // namespace quillbird::secrets
