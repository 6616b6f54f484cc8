/*
 * Tests Updater end to end against a local FakeServer: a manifest and a package signed by a
 * MinisignKit key are published, then check(), download(), install() and close() are driven per
 * window and rid. A recording install runner stands in for the package tool and captures the
 * command, the installer bytes and the file and folder permissions while the command runs. Rows
 * cover versions that are not newer, untrusted addresses, manifests and signatures, a tampered
 * package, and the rule that a package is dropped once an installation ends. The kit and its
 * signature are made once per suite; each test gets a fresh server and runner.
 */
#include "updater/updater.hpp"

#include "minisign_kit.hpp"
#include "support/fake_server.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillbird::updater {
namespace {

using testing::Answer;
using testing::FakeServer;
using testing::MinisignKit;

// The package bytes that are signed once per suite; a download only verifies when the server
// returns exactly these.
const std::string kPackage = "!<arch>\ndebian-binary   the new version's package\n";
// The platform keys the updater is given, in this order; the manifest helper publishes only under
// the first.
const std::vector<std::string> kKeys = {"linux-x86_64-deb", "linux-x86_64"};

// Keeps each command and, while the command runs, what its installer file holds and who may open it.
class RecordingRunner final : public InstallRunner
{
public:
    // One captured call of the runner; the modes keep only the permission bits.
    struct Run
    {
        std::vector<std::string> command;
        std::string file_bytes;
        unsigned file_mode = 0;
        unsigned folder_mode = 0;
    };

    // Reads the installer file and its folder while the command runs, since the updater removes
    // them after install returns. The installer path is taken as the command's last argument.
    Checked<InstallOutcome> run(const std::vector<std::string>& command) override
    {
        struct stat file
        {};

        struct stat folder
        {};

        const std::filesystem::path installer = command.back();
        ::stat(installer.c_str(), &file);
        ::stat(installer.parent_path().c_str(), &folder);
        runs.push_back({command, testing::read_file(installer), file.st_mode & 0777u, folder.st_mode & 0777u});
        // Setting `fail` makes the run refuse after recording it, as a package tool that reports
        // an error.
        if (fail) {
            return std::unexpected(std::string("the package tool refused"));
        }
        return InstallOutcome::Completed;
    }

    std::vector<Run> runs;
    bool fail = false;
};

Answer answer_with(std::string body, std::string content_type = "application/json")
{
    Answer answer;
    answer.body = std::move(body);
    answer.content_type = std::move(content_type);
    return answer;
}

Answer redirect_to(std::string location)
{
    Answer answer;
    answer.status = 302;
    answer.headers = {{"Location", std::move(location)}};
    return answer;
}

// Builds a manifest with one platform entry, under "linux-x86_64-deb", holding `url` and
// `signature`.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature)
{
    return nlohmann::json{{"version", version},
                          {"platforms", {{"linux-x86_64-deb", {{"url", url}, {"signature", signature}}}}}}
        .dump();
}

class UpdaterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        kit_ = new MinisignKit();
        // The manifest carries the signature as base64 of the whole signature file, so that form
        // is kept.
        signature_ = new std::string(testing::base64_of(kit_->sign(kPackage)));
    }

    static void TearDownTestSuite()
    {
        delete kit_;
        delete signature_;
    }

    // Every updater shares the fixture's runner, so its `runs` collect the installs of the whole
    // test.
    Updater make_updater(std::string endpoint, bool allow_loopback_http = true)
    {
        return Updater({.endpoint = std::move(endpoint),
                        .public_key = kit_->public_key_base64(),
                        .running_version = "1.9.0",
                        .platform_keys = kKeys,
                        .allow_loopback_http = allow_loopback_http},
                       api::HttpClient(),
                       runner_);
    }

    // Publishes `version` with the package signed by the trusted key.
    void publish(const std::string& version, const std::string& package = kPackage)
    {
        // The manifest points at this same server's /app.deb, which serves `package`; signing
        // always covers kPackage, so a different `package` cannot verify.
        server_.on("GET", "/latest.json", {answer_with(manifest(version, server_.url("/app.deb"), *signature_))});
        server_.on("GET", "/app.deb", {answer_with(package, "application/octet-stream")});
    }

    // Counts package downloads from the server's request log, so tests can tell a fresh fetch from
    // a kept copy.
    int package_requests() const
    {
        int count = 0;
        for (const auto& request : server_.requests()) {
            count += request.path == "/app.deb" ? 1 : 0;
        }
        return count;
    }

    static inline MinisignKit* kit_ = nullptr;
    static inline std::string* signature_ = nullptr;
    FakeServer server_;
    std::shared_ptr<RecordingRunner> runner_ = std::make_shared<RecordingRunner>();
};

TEST_F(UpdaterTest, FindsDownloadsAndInstallsExactlyTheVerifiedPackage)
{
    publish("1.10.0");
    auto updater = make_updater(server_.url("/latest.json"));

    const auto found = updater.check("main");
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "1.10.0");
    EXPECT_EQ((*found)->current_version, "1.9.0");
    const auto rid = (*found)->rid;

    ASSERT_TRUE(updater.download("main", rid).has_value());
    // The second download must not fetch again: package_requests() stays at 1.
    ASSERT_TRUE(updater.download("main", rid).has_value()) << "a second download keeps what the first verified";
    EXPECT_EQ(package_requests(), 1);

    const auto installed = updater.install("main", rid);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(*installed, InstallOutcome::Completed);
    ASSERT_EQ(runner_->runs.size(), 1u);
    const auto& run = runner_->runs.front();
    const std::filesystem::path installer = run.command.back();
    // The install runs apt-get under pkexec with the private copy's path as the final argument.
    EXPECT_EQ(run.command,
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", installer.string()}));
    EXPECT_EQ(installer.filename(), "quillbird-desktop_1.10.0.deb");
    EXPECT_EQ(run.file_bytes, kPackage);
    // While the tool runs, only the owner may read the copy (0600) or enter its folder (0700).
    EXPECT_EQ(run.file_mode, 0600u);
    EXPECT_EQ(run.folder_mode, 0700u);
    // The whole folder is removed after the install, not just the file.
    EXPECT_FALSE(std::filesystem::exists(installer.parent_path())) << "the private copy goes once installed";
}

TEST_F(UpdaterTest, OffersNothingThatIsNotNewer)
{
    struct Row
    {
        const char* name;
        Answer answer;
    };

    // A pre-release of 1.9.0 sorts before 1.9.0, so it counts as older. A 204 answer means no
    // update at all, which check reports as success with nothing found.
    const Row rows[] = {
        {"same version", answer_with(manifest("1.9.0", server_.url("/app.deb"), "c2ln"))},
        {"older version", answer_with(manifest("1.8.5", server_.url("/app.deb"), "c2ln"))},
        {"pre-release of the running version", answer_with(manifest("1.9.0-rc.2", server_.url("/app.deb"), "c2ln"))},
        {"204 No Content", Answer::with_status(204)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeServer server;
        server.on("GET", "/latest.json", {row.answer});
        auto updater = make_updater(server.url("/latest.json"));
        const auto found = updater.check("main");
        ASSERT_TRUE(found.has_value()) << found.error();
        EXPECT_FALSE(found->has_value());
        // With nothing found no rid exists, so even rid 1 is refused.
        EXPECT_FALSE(updater.download("main", 1).has_value()) << "nothing to download";
    }
}

TEST_F(UpdaterTest, CheckFailsOnAnythingItCannotTrust)
{
    struct Row
    {
        const char* name;
        // Each row sets up its own server and returns the address the updater is given.
        std::function<std::string(FakeServer&)> endpoint;
        const char* refusal;
        bool allow_loopback_http = true;
    };

    const Row rows[] = {
        {"server error",
         [](FakeServer& s) {
             s.on("GET", "/latest.json", {Answer::with_status(500, "oops")});
             return s.url("/latest.json");
         },
         "HTTP 500"},
        {"unreachable", [](FakeServer&) { return testing::refused_url("/latest.json"); }, "could not be fetched"},
        {"plain http outside test builds", [](FakeServer& s) { return s.url("/latest.json"); }, "not HTTPS", false},
        {"plain http to another host",
         [](FakeServer&) { return std::string("http://example.com/latest.json"); },
         "not HTTPS"},
        {"a redirect to plain http",
         [](FakeServer& s) {
             // The redirect stays on the loopback server yet the check still fails, so following a
             // redirect to plain http is not allowed.
             s.on("GET", "/moved", {redirect_to(s.url("/latest.json"))});
             s.on("GET", "/latest.json", {answer_with(manifest("1.10.0", s.url("/app.deb"), *signature_))});
             return s.url("/moved");
         },
         "could not be fetched"},
        {"malformed manifest",
         [](FakeServer& s) {
             s.on("GET", "/latest.json", {answer_with(R"({"version": "1.10.0")")});
             return s.url("/latest.json");
         },
         "manifest is refused"},
        {"no entry for this platform",
         [](FakeServer& s) {
             s.on(
                 "GET",
                 "/latest.json",
                 {answer_with(
                     R"({"version": "1.10.0", "platforms": {"darwin-aarch64": {"url": "https://x/y", "signature": "c2ln"}}})")});
             return s.url("/latest.json");
         },
         "no entry for linux-x86_64-deb or linux-x86_64"},
        {"installer over plain http elsewhere",
         [](FakeServer& s) {
             s.on("GET", "/latest.json", {answer_with(manifest("1.10.0", "http://example.com/app.deb", *signature_))});
             return s.url("/latest.json");
         },
         "installer's address is not HTTPS"},
        {"signature not minisign",
         [](FakeServer& s) {
             s.on("GET", "/latest.json", {answer_with(manifest("1.10.0", s.url("/app.deb"), "c2lnbmF0dXJl"))});
             return s.url("/latest.json");
         },
         "signature is refused"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeServer server;
        auto updater = make_updater(row.endpoint(server), row.allow_loopback_http);
        const auto found = updater.check("main");
        ASSERT_FALSE(found.has_value());
        EXPECT_NE(found.error().find(row.refusal), std::string::npos) << found.error();
    }
}

TEST_F(UpdaterTest, RefusesADownloadThatDoesNotVerify)
{
    // The served package differs from the signed one, so verification must fail during download.
    publish("1.10.0", kPackage + "tampered");
    auto updater = make_updater(server_.url("/latest.json"));
    const auto rid = updater.check("main").value()->rid;
    const auto downloaded = updater.download("main", rid);
    ASSERT_FALSE(downloaded.has_value());
    EXPECT_NE(downloaded.error().find("does not match the file"), std::string::npos) << downloaded.error();
    // A failed download leaves nothing to install, and the runner is never called.
    EXPECT_FALSE(updater.install("main", rid).has_value()) << "nothing verified, nothing to install";
    EXPECT_TRUE(runner_->runs.empty());
}

// The package is up to 512 MiB: it is not held once an installation has ended, whatever its outcome.
TEST_F(UpdaterTest, AnEndedInstallationLetsThePackageGoAndAnotherTryDownloadsItAgain)
{
    publish("1.10.0");
    auto updater = make_updater(server_.url("/latest.json"));
    const auto rid = updater.check("main").value()->rid;
    ASSERT_TRUE(updater.download("main", rid).has_value());
    // The first install fails in the runner, yet the package is still dropped: the next install
    // reports it as not downloaded.
    runner_->fail = true;
    const auto failed = updater.install("main", rid);
    ASSERT_FALSE(failed.has_value());
    EXPECT_NE(failed.error().find("the package tool refused"), std::string::npos);

    runner_->fail = false;
    const auto without_package = updater.install("main", rid);
    ASSERT_FALSE(without_package.has_value());
    EXPECT_NE(without_package.error().find("has not been downloaded"), std::string::npos) << without_package.error();
    ASSERT_TRUE(updater.download("main", rid).has_value());
    // The second download has to fetch the package again: two requests in all.
    EXPECT_EQ(package_requests(), 2);
    EXPECT_TRUE(updater.install("main", rid).has_value());
    ASSERT_EQ(runner_->runs.size(), 2u);
    EXPECT_EQ(runner_->runs[1].file_bytes, kPackage);

    // After the successful install the package is dropped as well, so another download is the
    // third request.
    EXPECT_FALSE(updater.install("main", rid).has_value()) << "a completed installation lets the package go too";
    ASSERT_TRUE(updater.download("main", rid).has_value());
    EXPECT_EQ(package_requests(), 3);
}

TEST_F(UpdaterTest, AnUpdateBelongsToTheWindowAndCheckThatFoundIt)
{
    publish("1.10.0");
    auto updater = make_updater(server_.url("/latest.json"));
    const auto first = updater.check("main").value()->rid;
    // A rid only counts for the window whose check produced it.
    EXPECT_FALSE(updater.download("settings", first).has_value());
    const auto second = updater.check("main").value()->rid;
    EXPECT_NE(first, second);
    // Each check issues a new rid and the window's older rid stops working.
    EXPECT_FALSE(updater.download("main", first).has_value()) << "a new check replaces the window's update";
    EXPECT_TRUE(updater.download("main", second).has_value());
    // Closing is refused from another window; once the owning window closes it, install cannot use
    // it.
    EXPECT_FALSE(updater.close("settings", second));
    EXPECT_TRUE(updater.close("main", second));
    EXPECT_FALSE(updater.install("main", second).has_value());
}

TEST_F(UpdaterTest, WithoutAUsableKeyNothingIsChecked)
{
    publish("1.10.0");
    Updater updater({.endpoint = server_.url("/latest.json"),
                     .public_key = "",
                     .running_version = "1.9.0",
                     .platform_keys = kKeys,
                     .allow_loopback_http = true},
                    api::HttpClient(),
                    runner_);
    // An empty public key makes check fail before any request reaches the server.
    EXPECT_FALSE(updater.check("main").has_value());
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace quillbird::updater
