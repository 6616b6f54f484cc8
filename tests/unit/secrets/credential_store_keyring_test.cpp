// Runs against a real Secret Service: tests/e2e/with_keyring.sh starts a private D-Bus session with its own
// unlocked keyring. Outside of one, every test that needs it is skipped, so a developer's own keyring is never
// touched.
#include "secrets/credential_store.hpp"

#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace quillbird::secrets {
namespace {

// The application name handed to make_system_credential_store; keyring_search queries it as the
// xdg:schema attribute, so the tests rely on the store using it as the schema name.
constexpr std::string_view kApplication = "test.quillbird.keyring";
// A name with a slash in it, looked up in the keyring under the "name" attribute.
constexpr std::string_view kName = "tokens.json/refresh_token";

bool in_private_keyring()
{
    // Both variables must be set: a session bus alone, as on an ordinary desktop, does not count
    // as the private keyring.
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr && std::getenv("QUILLBIRD_PRIVATE_KEYRING") != nullptr;
}

// What `secret-tool search` finds for the name under the application's schema, secrets included.
std::string keyring_search(std::string_view application, std::string_view name)
{
    // The arguments are pasted inside single quotes into a shell command; 2>&1 folds secret-tool's
    // errors into the returned text so they show in failed assertions.
    const std::string command =
        "secret-tool search --all xdg:schema '" + std::string(application) + "' name '" + std::string(name) + "' 2>&1";
    // pclose as the deleter closes the pipe and waits for secret-tool on every return path.
    const std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) {
        return "popen failed";
    }
    std::string output;
    std::array<char, 256> buffer{};
    // fgets stops at each newline or after 255 bytes; the pieces are appended in order, so long
    // lines still come out whole.
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()) != nullptr) {
        output += buffer.data();
    }
    return output;
}

// Counts lines that start with "[/", taken as item headers in secret-tool's output: each "\n[/"
// counts once, plus one if the text begins with "[/". For "[/1]\n...\n[/2]\n" that is 1 + 1 = 2;
// empty output gives 0.
std::size_t items_in(const std::string& search_output)
{
    std::size_t count = 0;
    for (std::size_t at = search_output.find("\n[/"); at != std::string::npos;
         at = search_output.find("\n[/", at + 1)) {
        ++count;
    }
    return count + (search_output.starts_with("[/") ? 1 : 0);
}

class RealKeyringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs after the fixture is built, so the store member below is created even for a
        // skipped test; only the test body is skipped.
        if (!in_private_keyring()) {
            GTEST_SKIP() << "needs the private keyring session of tests/e2e/with_keyring.sh";
        }
    }

    // Made by the fixture's constructor, hence before the check in SetUp.
    std::unique_ptr<CredentialStore> store = make_system_credential_store(kApplication);
};

TEST_F(RealKeyringTest, SavesReadsBackReplacesAndRemovesASecret)
{
    ASSERT_TRUE(store->available());

    // A non-ASCII secret has to come back byte for byte.
    ASSERT_TRUE(store->set(kName, "first sécret").has_value());
    EXPECT_EQ(store->get(kName), (std::expected<std::optional<std::string>, std::string>("first sécret")));
    // Checks the keyring itself through secret-tool, not only through the store.
    const auto stored = keyring_search(kApplication, kName);
    EXPECT_NE(stored.find("secret = first sécret"), std::string::npos) << stored;
    EXPECT_NE(stored.find("attribute.name = tokens.json/refresh_token"), std::string::npos) << stored;

    // A second set on the same name must replace the item rather than add another.
    ASSERT_TRUE(store->set(kName, "second secret").has_value());
    EXPECT_EQ(store->get(kName), (std::expected<std::optional<std::string>, std::string>("second secret")));
    const auto replaced = keyring_search(kApplication, kName);
    // Exactly one item is left under the name after replacing.
    EXPECT_EQ(items_in(replaced), 1u) << replaced;
    EXPECT_NE(replaced.find("secret = second secret"), std::string::npos) << replaced;

    ASSERT_TRUE(store->remove(kName).has_value());
    EXPECT_EQ(store->get(kName), (std::expected<std::optional<std::string>, std::string>(std::nullopt)));
    EXPECT_EQ(items_in(keyring_search(kApplication, kName)), 0u);
    // Removing a name that is already gone still succeeds.
    EXPECT_TRUE(store->remove(kName).has_value());
}

TEST_F(RealKeyringTest, TwoApplicationsNeverSeeEachOthersSecrets)
{
    const auto other = make_system_credential_store("test.quillbird.other");
    ASSERT_TRUE(store->set(kName, "mine").has_value());

    // The other application's store does not see this secret.
    EXPECT_EQ(other->get(kName), (std::expected<std::optional<std::string>, std::string>(std::nullopt)));
    // Removing the name there succeeds without touching this application's item.
    ASSERT_TRUE(other->remove(kName).has_value());
    EXPECT_EQ(store->get(kName), (std::expected<std::optional<std::string>, std::string>("mine")));

    // Cleans up so that later tests in the same keyring start empty.
    ASSERT_TRUE(store->remove(kName).has_value());
}

TEST_F(RealKeyringTest, ListsTheNamesThatStartWithAPrefixOfThisApplicationOnly)
{
    const auto other = make_system_credential_store("test.quillbird.other");
    // The third name contains "tokens.json/" but does not start with it.
    for (const auto name : {"tokens.json/access_token", "tokens.json/refresh_token#2", "google_drive_tokens.json/x"}) {
        ASSERT_TRUE(store->set(name, "secret").has_value());
    }
    // A matching name under the other application, which must not be listed here.
    ASSERT_TRUE(other->set("tokens.json/access_token#9", "other").has_value());

    auto names = store->names_starting_with("tokens.json/");
    ASSERT_TRUE(names.has_value()) << names.error();
    // Sorted because the test does not depend on the listing order.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"tokens.json/access_token", "tokens.json/refresh_token#2"}));

    for (const auto name : {"tokens.json/access_token", "tokens.json/refresh_token#2", "google_drive_tokens.json/x"}) {
        ASSERT_TRUE(store->remove(name).has_value());
    }
    ASSERT_TRUE(other->remove("tokens.json/access_token#9").has_value());
    // An empty list when nothing matches, not an error.
    EXPECT_EQ(store->names_starting_with("tokens.json/"), (std::expected<std::vector<std::string>, std::string>()));
}

TEST_F(RealKeyringTest, ASecretWithANulIsRefusedRatherThanCutShort)
{
    using namespace std::string_view_literals;

    // A secret with an embedded NUL is rejected instead of being stored up to the NUL.
    EXPECT_FALSE(store->set(kName, "before\0after"sv).has_value());
    // Nothing is stored under the name, not even the text before the NUL.
    EXPECT_EQ(store->get(kName), (std::expected<std::optional<std::string>, std::string>(std::nullopt)));
}

// Locks the default collection for good: no prompt can unlock it again in the private session, so this runs in a
// session of its own (see tests/e2e/CMakeLists.txt).
TEST(LockedKeyringTest, CountsAsNoCredentialStoreAndNeverPrompts)
{
    if (!in_private_keyring()) {
        GTEST_SKIP() << "needs the private keyring session of tests/e2e/with_keyring.sh";
    }
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    // The streamed message is evaluated only when the assertion fails, that is when no service
    // came back.
    ASSERT_NE(service, nullptr) << error->message;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    // secret_service_lock_sync takes a list of objects; this one holds only the collection.
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    // Frees the list cells only; the collection reference is released below.
    g_list_free(objects);
    // Confirms the lock took effect before the store is built.
    ASSERT_TRUE(secret_collection_get_locked(collection));
    g_object_unref(collection);
    g_object_unref(service);

    // Built after locking, so it meets the locked collection from the start.
    const auto store = make_system_credential_store(kApplication);

    // A locked collection counts as no store at all: the store is unavailable, and set and get
    // both fail instead of prompting.
    EXPECT_FALSE(store->available());
    EXPECT_FALSE(store->set(kName, "secret").has_value());
    EXPECT_FALSE(store->get(kName).has_value());
}

// Runs in a fresh process, where no session bus was ever reached.
TEST(NoSessionBusTest, CountsAsNoCredentialStore)
{
    // The threadsafe style runs the death-test body in a newly started copy of the test binary, so
    // no bus connection made earlier in this process carries over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child clears the bus address and display, points the runtime folder elsewhere, and
    // prints whether available, set or get reported success. std::_Exit ends it at once without
    // running exit handlers, and the parent requires exit code 0 and "answers: no" on stderr.
    EXPECT_EXIT(
        {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            unsetenv("DISPLAY");
            // A runtime folder without a "bus" socket, so nothing stands in for the missing address.
            setenv("XDG_RUNTIME_DIR", "/nonexistent/quillbird-no-bus", 1);
            const auto store = make_system_credential_store(kApplication);
            const bool answers = store->available() || store->set(kName, "secret") || store->get(kName);
            std::fprintf(stderr, "answers: %s\n", answers ? "yes" : "no");
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "answers: no\n");
}

}  // namespace
}  // namespace quillbird::secrets
