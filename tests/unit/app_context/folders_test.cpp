/*
 * Checks how app_folders finds the data and log folders from environment variables read through an
 * injected reader.
 */
#include "app_context/folders.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quillbird::app_context {
namespace {

// Builds a reader over a fixed map that returns nullopt for any name not in it, so the test never
// reads the real environment.
config::EnvReader env_of(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto found = values.find(std::string(name));
        return found == values.end() ? std::nullopt : std::optional(found->second);
    };
}

TEST(AppFolders, FollowTheXdgDataHome)
{
    struct Row
    {
        const char* name;
        std::map<std::string, std::string> env;
        std::optional<std::string> data_dir;
    };

    // An absolute XDG_DATA_HOME wins. A relative one is ignored in favour of HOME/.local/share.
    // With neither set, no folders are returned. log_dir is always data_dir/logs.
    const Row rows[] = {
        {"xdg set", {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/app.id"},
        {"home only", {{"HOME", "/home/u"}}, "/home/u/.local/share/app.id"},
        {"relative xdg ignored", {{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}}, "/home/u/.local/share/app.id"},
        {"nothing", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto folders = app_folders("app.id", env_of(row.env));
        ASSERT_EQ(folders.has_value(), row.data_dir.has_value());
        if (folders) {
            EXPECT_EQ(folders->data_dir, *row.data_dir);
            EXPECT_EQ(folders->log_dir, std::filesystem::path(*row.data_dir) / "logs");
        }
    }
}

}  // namespace
}  // namespace quillbird::app_context
