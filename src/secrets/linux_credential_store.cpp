// The Secret Service (GNOME Keyring, KWallet and others) through libsecret. The synchronous calls are used: token
// operations run on worker threads or in short synchronous commands, never in the middle of drawing.
#include "secrets/credential_store.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillbird::secrets {
namespace {

constexpr const char* kNameAttribute = "name";
constexpr std::string_view kUnavailable = "no Secret Service answers";

// Wipes the secret's memory before freeing it.
struct SecretFree
{
    void operator()(gchar* secret) const { secret_password_free(secret); }
};

using SecretPtr = std::unique_ptr<gchar, SecretFree>;

struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct VariantUnref
{
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct VariantIterFree
{
    void operator()(GVariantIter* iter) const { g_variant_iter_free(iter); }
};

using VariantIterPtr = std::unique_ptr<GVariantIter, VariantIterFree>;

// Receives the GError of one C call and owns it afterwards.
class ErrorSlot
{
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;

    ~ErrorSlot()
    {
        if (raw_ != nullptr) {
            g_error_free(raw_);
        }
    }

    GError** out() { return &raw_; }

    bool failed() const { return raw_ != nullptr; }

    std::string text() const { return raw_ != nullptr ? std::string(raw_->message) : std::string(); }

private:
    GError* raw_ = nullptr;
};

constexpr const char* kServiceName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
// The attribute libsecret gives every item of a schema: the schema's name.
constexpr const char* kSchemaAttribute = "xdg:schema";

// One call to the Secret Service's D-Bus interface; the error is its text.
std::expected<VariantPtr, std::string> call_service(GDBusConnection* bus,
                                                    const gchar* path,
                                                    const gchar* interface,
                                                    const gchar* method,
                                                    GVariant* parameters,
                                                    const GVariantType* reply_type)
{
    ErrorSlot error;
    VariantPtr reply(g_dbus_connection_call_sync(bus,
                                                 kServiceName,
                                                 path,
                                                 interface,
                                                 method,
                                                 parameters,
                                                 reply_type,
                                                 G_DBUS_CALL_FLAGS_NONE,
                                                 -1,
                                                 nullptr,
                                                 error.out()));
    if (!reply) {
        return std::unexpected(error.text());
    }
    return reply;
}

// The item's name attribute; nothing for an item without one.
std::expected<std::optional<std::string>, std::string> item_name(GDBusConnection* bus, const gchar* path)
{
    const auto reply = call_service(bus,
                                    path,
                                    "org.freedesktop.DBus.Properties",
                                    "Get",
                                    g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"),
                                    G_VARIANT_TYPE("(v)"));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    GVariant* value = nullptr;
    g_variant_get(reply->get(), "(v)", &value);
    const VariantPtr attributes(value);
    const gchar* name = nullptr;
    if (!g_variant_is_of_type(attributes.get(), G_VARIANT_TYPE("a{ss}"))
        || !g_variant_lookup(attributes.get(), kNameAttribute, "&s", &name)) {
        return std::nullopt;
    }
    return std::string(name);
}

// The default collection answers without a prompt: it exists (else storing would ask to create it) and is
// unlocked (else every call would ask for the password).
bool default_collection_answers()
{
    ErrorSlot service_error;
    const ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, service_error.out()));
    if (!service) {
        return false;
    }
    ErrorSlot collection_error;
    const ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, collection_error.out()));
    return collection && !secret_collection_get_locked(collection.get());
}

class LinuxCredentialStore final : public CredentialStore
{
public:
    explicit LinuxCredentialStore(std::string_view application)
        : application_(application)
        , schema_(make_schema(application_))
    {}

    bool available() override
    {
        std::call_once(probed_, [this] { available_ = default_collection_answers(); });
        return available_;
    }

    std::expected<std::optional<std::string>, std::string> get(std::string_view name) override
    {
        if (!available()) {
            return std::unexpected(std::string(kUnavailable));
        }
        const std::string key(name);
        ErrorSlot error;
        const SecretPtr secret(
            secret_password_lookup_sync(&schema_, nullptr, error.out(), kNameAttribute, key.c_str(), nullptr));
        if (error.failed()) {
            return std::unexpected(error.text());
        }
        if (!secret) {
            return std::nullopt;
        }
        return std::string(secret.get());
    }

    std::expected<void, std::string> set(std::string_view name, std::string_view secret) override
    {
        if (!available()) {
            return std::unexpected(std::string(kUnavailable));
        }
        // The Secret Service takes text up to its first NUL: such a secret would come back cut short.
        if (secret.find('\0') != std::string_view::npos) {
            return std::unexpected(std::string("a secret with a NUL character cannot be stored"));
        }
        const std::string key(name);
        const std::string label = fmt::format("{} {}", application_, name);
        const std::string text(secret);
        ErrorSlot error;
        secret_password_store_sync(&schema_,
                                   SECRET_COLLECTION_DEFAULT,
                                   label.c_str(),
                                   text.c_str(),
                                   nullptr,
                                   error.out(),
                                   kNameAttribute,
                                   key.c_str(),
                                   nullptr);
        if (error.failed()) {
            return std::unexpected(error.text());
        }
        return {};
    }

    std::expected<void, std::string> remove(std::string_view name) override
    {
        if (!available()) {
            return std::unexpected(std::string(kUnavailable));
        }
        const std::string key(name);
        ErrorSlot error;
        // False without an error means nothing was stored under the name.
        secret_password_clear_sync(&schema_, nullptr, error.out(), kNameAttribute, key.c_str(), nullptr);
        if (error.failed()) {
            return std::unexpected(error.text());
        }
        return {};
    }

    // Asks the Secret Service over D-Bus: libsecret's own search builds an item object for every match, and
    // those leak inside GIO.
    std::expected<std::vector<std::string>, std::string> names_starting_with(std::string_view prefix) override
    {
        if (!available()) {
            return std::unexpected(std::string(kUnavailable));
        }
        ErrorSlot bus_error;
        const ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, bus_error.out()));
        if (!bus) {
            return std::unexpected(bus_error.text());
        }
        // Every item of the schema: the service matches attributes whole, never by their start.
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&attributes, "{ss}", kSchemaAttribute, application_.c_str());
        const auto found = call_service(bus.get(),
                                        kServicePath,
                                        "org.freedesktop.Secret.Service",
                                        "SearchItems",
                                        g_variant_new("(a{ss})", &attributes),
                                        G_VARIANT_TYPE("(aoao)"));
        if (!found) {
            return std::unexpected(found.error());
        }
        GVariantIter* unlocked_items = nullptr;
        GVariantIter* locked_items = nullptr;
        g_variant_get(found->get(), "(aoao)", &unlocked_items, &locked_items);
        const VariantIterPtr unlocked(unlocked_items);
        const VariantIterPtr locked(locked_items);
        std::vector<std::string> names;
        for (GVariantIter* items : {unlocked.get(), locked.get()}) {
            const gchar* path = nullptr;
            while (g_variant_iter_next(items, "&o", &path)) {
                auto name = item_name(bus.get(), path);
                if (!name) {
                    return std::unexpected(std::move(name.error()));
                }
                if (*name && (*name)->starts_with(prefix)) {
                    names.push_back(std::move(**name));
                }
            }
        }
        return names;
    }

private:
    // The schema's name is the application identifier: lookups match it, so two installs never share secrets.
    static SecretSchema make_schema(const std::string& application)
    {
        SecretSchema schema{};
        schema.name = application.c_str();
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {kNameAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return schema;
    }

    const std::string application_;
    const SecretSchema schema_;
    std::once_flag probed_;
    bool available_ = false;
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store(std::string_view application)
{
    return std::make_unique<LinuxCredentialStore>(application);
}

}  // namespace quillbird::secrets
