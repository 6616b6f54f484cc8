#include "url_scheme/url_scheme.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillbird::url_scheme
