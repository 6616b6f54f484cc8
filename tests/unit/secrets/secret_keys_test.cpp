#include "secrets/secret_keys.hpp"

#include "secrets/credential_store.hpp"
#include "store/json_store.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace quillbird::secrets {
namespace {

constexpr std::string_view kTarget = "quillbird_desktop_lib::secrets::test";

// The fake credential store, with reads and sets that can be refused while it still answers (a secret too long
// for it, a locked item).
class RefusingCredentialStore final : public CredentialStore
{
public:
    bool refusing_gets = false;
    bool refusing_sets = false;
    testing::FakeCredentialStore inner;

    bool available() override { return inner.available(); }

    std::expected<std::optional<std::string>, std::string> get(std::string_view name) override
    {
        if (refusing_gets) {
            return std::unexpected(std::string("the item is locked"));
        }
        return inner.get(name);
    }

    std::expected<void, std::string> set(std::string_view name, std::string_view secret) override
    {
        if (refusing_sets) {
            return std::unexpected(std::string("the item was refused"));
        }
        return inner.set(name, secret);
    }

    std::expected<void, std::string> remove(std::string_view name) override { return inner.remove(name); }
};

class SecretKeysTest : public ::testing::Test
{
protected:
    testing::LogCapture log;
    testing::TempDir dir;
    store::JsonStore file{dir.path() / "tokens.json", nlohmann::json::object()};
    RefusingCredentialStore credentials;
    FallbackNotice notice{kTarget, "test secrets"};
    SecretKeys keys{file, "tokens.json", credentials, notice};
};

TEST_F(SecretKeysTest, ASecretRefusedAfterAnEarlierOneWasTakenReplacesItFromTheFile)
{
    keys.set("refresh_token", "first-secret");
    ASSERT_EQ(file.get(kHeldKeysKey), nlohmann::json::array({"refresh_token"}));

    credentials.refusing_sets = true;
    keys.set("refresh_token", "second-secret");

    EXPECT_EQ(file.get("refresh_token"), nlohmann::json("second-secret"));
    EXPECT_EQ(file.get(kHeldKeysKey), std::nullopt);
    EXPECT_EQ(keys.get("refresh_token"), nlohmann::json("second-secret"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines().front(),
              "[WARN][quillbird_desktop_lib::secrets::test] no credential store took the test secrets (the item was "
              "refused); they stay in tokens.json, readable by this user only");
}

TEST_F(SecretKeysTest, AListThatIsNotAListOfNamesHoldsNothing)
{
    for (const auto& list : {nlohmann::json("refresh_token"), nlohmann::json::array({1, nullptr}), nlohmann::json()}) {
        SCOPED_TRACE(list.dump());
        file.set(kHeldKeysKey, list);
        file.set("refresh_token", "in-the-file");

        EXPECT_EQ(keys.get("refresh_token"), nlohmann::json("in-the-file"));

        keys.set("access_token", "held");
        EXPECT_EQ(file.get(kHeldKeysKey), nlohmann::json::array({"access_token"}));
        EXPECT_EQ(keys.get("access_token"), nlohmann::json("held"));
        file.clear();
    }
}

TEST_F(SecretKeysTest, PuttingBackRestoresWhatWasReadAndRemovesWhatCouldNotBe)
{
    keys.set("access_token", "old-access");
    keys.set("refresh_token", "old-refresh");
    credentials.refusing_gets = true;
    const auto unreadable = keys.previous({"refresh_token"});
    credentials.refusing_gets = false;
    const auto readable = keys.previous({"access_token"});
    keys.set("access_token", "new-access");
    keys.set("refresh_token", "new-refresh");

    keys.put_back(unreadable);
    keys.put_back(readable);

    // A secret that could not be read is not left as the new one beside the earlier file keys.
    EXPECT_EQ(credentials.inner.secrets(),
              (std::map<std::string, std::string, std::less<>>{{"tokens.json/access_token", "old-access"}}));

    keys.set("access_token", "new-access");
    credentials.refusing_sets = true;
    keys.put_back(readable);
    EXPECT_EQ(log.lines().back(),
              "[WARN][quillbird_desktop_lib::secrets::test] could not put the earlier test secrets back in the "
              "credential store (the item was refused)");
}

}  // namespace
}  // namespace quillbird::secrets
