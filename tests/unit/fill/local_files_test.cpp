#include "fill/local_files.hpp"

#include "call_command.hpp"
#include "support/fake_app.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillbird::fill {
namespace {

// Records the files it was asked to open.
class FileOpener final : public oauth::Opener
{
public:
    Result<void> open_url(const std::string&) override { return fail(AppError::io_message("not a browser")); }

    Result<void> open_path(const std::string& path) override
    {
        opened.push_back(path);
        return {};
    }

    std::vector<std::string> opened;
};

class LocalFilesTest : public ::testing::Test
{
protected:
    app::AppHandle handle_with(oauth::Opener& opener)
    {
        const app::AppHandle base = fake.handle();
        return app::AppHandle{.windows = base.windows,
                              .dialogs = base.dialogs,
                              .events = base.events,
                              .runtime = base.runtime,
                              .stores = base.stores,
                              .state = base.state,
                              .fill_guard = base.fill_guard,
                              .credentials = base.credentials,
                              .opener = opener,
                              .endpoints = base.endpoints,
                              .wall_clock = base.wall_clock,
                              .sleeper = base.sleeper,
                              .sign_in_flow = base.sign_in_flow};
    }

    testing::FakeApp fake;
};

TEST_F(LocalFilesTest, OpensOnlyAnExistingRegularPdfFile)
{
    FileOpener opener;
    const auto app = handle_with(opener);
    const auto pdf = fake.temp.write("out/tax_filled.PDF", "%PDF-").string();
    const auto text = fake.temp.write("out/run.sh", "#!/bin/sh").string();
    std::filesystem::create_directories(fake.temp.path() / "folder.pdf");

    ASSERT_TRUE(open_file(app, pdf).has_value());
    EXPECT_EQ(opener.opened, std::vector<std::string>{pdf});

    const std::vector<std::string> refused = {
        text, (fake.temp.path() / "folder.pdf").string(), (fake.temp.path() / "missing.pdf").string(), "", "-x.pdf"};
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(open_file(app, path).error(), AppError::io_message("Could not open the file."));
    }
    EXPECT_EQ(opener.opened.size(), 1U);
}

TEST_F(LocalFilesTest, AFailingOpenerGivesTheSameText)
{
    const auto pdf = fake.temp.write("a.pdf", "%PDF-").string();
    // The fake app's opener opens browsers only.
    EXPECT_EQ(open_file(fake.handle(), pdf).error(), AppError::io_message("Could not open the file."));
}

TEST_F(LocalFilesTest, SizesFollowThePathsInOrderWithNullForUnreadable)
{
    const auto three = fake.temp.write("three.txt", "abc").string();
    const auto empty = fake.temp.write("empty.txt", "").string();
    const auto missing = (fake.temp.path() / "missing.txt").string();

    const auto answer = answered(call(fake.handle(), "get_file_sizes", {{"paths", {three, missing, empty, three}}}));
    EXPECT_EQ(answer.dump(), "[3.0,null,0.0,3.0]");
    EXPECT_EQ(answered(call(fake.handle(), "get_file_sizes", {{"paths", nlohmann::json::array()}})).dump(), "[]");

    const auto folder = get_file_sizes(fake.handle(), {fake.temp.path().string()});
    ASSERT_EQ(folder.size(), 1U);
    EXPECT_TRUE(folder[0].has_value());
}

}  // namespace
}  // namespace quillbird::fill
