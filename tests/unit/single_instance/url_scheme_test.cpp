#include "url_scheme/url_scheme.hpp"

#include "support/beside_test_program.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace quillbird::url_scheme {
namespace {

TEST(DesktopEntry, NamesTheSchemeAndQuotesTheExecutable)
{
    EXPECT_EQ(desktop_entry_text("quillbird", "/opt/quillbird/quillbird-desktop"),
              "[Desktop Entry]\nType=Application\nName=Quillbird Desktop\n"
              "Exec=\"/opt/quillbird/quillbird-desktop\" %u\nTerminal=false\nNoDisplay=true\n"
              "MimeType=x-scheme-handler/quillbird;\n");
    // Reserved characters are escaped for the Exec quoting, and backslashes once more for the file format.
    const auto entry = desktop_entry_text("quillbird", R"(/home/a b/q"$`\x)");
    EXPECT_NE(entry.find(R"(Exec="/home/a b/q\\"\\$\\`\\\\x" %u)"), std::string::npos) << entry;
}

std::map<std::string, std::string> entry_keys(std::istream& in)
{
    std::map<std::string, std::string> keys;
    for (std::string line; std::getline(in, line);) {
        if (const auto equals = line.find('='); equals != std::string::npos) {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

// The package's entry is a file of its own; it must say what the entry written at run time says, apart from the
// absolute Exec path and NoDisplay, and offer at least the same types.
TEST(DesktopEntry, PackagedEntryAgreesWithTheOneWrittenAtRunTime)
{
    std::istringstream written(desktop_entry_text("quillbird", "/usr/bin/quillbird-desktop"));
    const auto packaged_path = testing::beside_test_program("quillbird-desktop.desktop");
    std::ifstream packaged_file(packaged_path);
    ASSERT_TRUE(packaged_file) << packaged_path;
    auto packaged = entry_keys(packaged_file);
    for (const auto& [key, value] : entry_keys(written)) {
        if (key == "Exec" || key == "NoDisplay") {
            continue;
        }
        if (key == "MimeType") {
            std::istringstream types(value);
            for (std::string type; std::getline(types, type, ';');) {
                EXPECT_NE((";" + packaged[key]).find(";" + type + ";"), std::string::npos) << packaged[key];
            }
            continue;
        }
        EXPECT_EQ(packaged[key], value) << key;
    }
    EXPECT_TRUE(packaged["Exec"].ends_with(" %u")) << packaged["Exec"];
}

// A stand-in xdg-mime first on PATH notes its arguments and its scheduling policy (field 41 of its stat line).
TEST(RegisterUrlScheme, WritesTheEntryAndMakesItTheDefaultThroughXdgMimeAtIdlePriority)
{
    testing::TempDir home;
    const auto record = home.path() / "xdg-mime.record";
    const auto fake = home.write("bin/xdg-mime",
                                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.string()
                                     + "\"\ncut -d' ' -f41 /proc/$$/stat >> \"" + record.string() + "\"\n");
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", ((home.path() / "bin").string() + ":" + path).c_str(), 1);
    const auto data_home = home.path() / "data";
    const auto env = [&data_home](std::string_view name) -> std::optional<std::string> {
        return name == "XDG_DATA_HOME" ? std::optional(data_home.string()) : std::nullopt;
    };

    register_url_scheme("quillbird", "app.quillbird.desktop", "/usr/bin/quillbird-desktop", env);
    ::setenv("PATH", path.c_str(), 1);

    EXPECT_EQ(testing::read_file(data_home / "applications" / "app.quillbird.desktop-url-handler.desktop"),
              desktop_entry_text("quillbird", "/usr/bin/quillbird-desktop"));
    constexpr int kSchedIdle = 5;
    EXPECT_EQ(testing::read_file(record),
              "default\napp.quillbird.desktop-url-handler.desktop\nx-scheme-handler/quillbird\n"
                  + std::to_string(kSchedIdle) + "\n");
}

}  // namespace
}  // namespace quillbird::url_scheme
