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
#include <utility>

namespace quillbird::secrets {
namespace {

constexpr std::string_view kTarget = "quillbird_desktop_lib::secrets::test";

// The fake credential store, running a test's step once before the next read (another thread's save, say).
class InterleavingCredentialStore final : public CredentialStore
{
public:
    testing::FakeCredentialStore inner;
    std::function<void()> before_next_get;

    bool available() override { return inner.available(); }

    std::expected<std::optional<std::string>, std::string> get(std::string_view name) override
    {
        if (auto step = std::exchange(before_next_get, nullptr)) {
            step();
        }
        return inner.get(name);
    }

    std::expected<void, std::string> set(std::string_view name, std::string_view secret) override
    {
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
    InterleavingCredentialStore credentials;
    FallbackNotice notice{kTarget, "test secrets"};
    SecretKeys keys{file, "tokens.json", credentials, notice};
};

TEST_F(SecretKeysTest, ASecretRefusedAfterAnEarlierOneWasTakenReplacesItFromTheFile)
{
    keys.set("refresh_token", "first-secret");
    ASSERT_EQ(file.get(kHeldKeysKey), nlohmann::json::array({"refresh_token"}));

    credentials.inner.refusing_sets = true;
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

TEST_F(SecretKeysTest, AReadWhoseSecretASaveRetiredMeanwhileReadsTheNewOne)
{
    keys.set("access_token", "old-access");
    keys.remove_replaced();
    credentials.before_next_get = [this] {
        SecretKeys other_thread{file, "tokens.json", credentials, notice};
        other_thread.set("access_token", "new-access");
        other_thread.remove_replaced();
    };

    EXPECT_EQ(keys.get("access_token"), nlohmann::json("new-access"));
}

TEST_F(SecretKeysTest, GenerationsThatAreNotWholeNumbersReadAsThePlainName)
{
    ASSERT_TRUE(credentials.inner.set("tokens.json/refresh_token", "plain").has_value());
    ASSERT_TRUE(credentials.inner.set("tokens.json/refresh_token#3", "third").has_value());
    file.set(kHeldKeysKey, nlohmann::json::array({"refresh_token"}));

    struct Row
    {
        std::string_view name;
        std::string_view generations;  // empty: the file has none
        std::string_view expected;
    };

    for (const auto& row : {Row{"a file without generations", "", "plain"},
                            Row{"generation 3", R"({"refresh_token": 3})", "third"},
                            Row{"another key's generation", R"({"access_token": 3})", "plain"},
                            Row{"a negative generation", R"({"refresh_token": -3})", "plain"},
                            Row{"a generation as text", R"({"refresh_token": "3"})", "plain"},
                            Row{"generations that are not an object", "[3]", "plain"}}) {
        SCOPED_TRACE(row.name);
        if (row.generations.empty()) {
            file.remove(kGenerationsKey);
        } else {
            file.set(kGenerationsKey, nlohmann::json::parse(row.generations));
        }
        EXPECT_EQ(keys.get("refresh_token"), nlohmann::json(row.expected));
    }
}

}  // namespace
}  // namespace quillbird::secrets
