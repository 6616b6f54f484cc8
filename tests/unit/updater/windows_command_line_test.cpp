/*
 * Checks that quote_windows_argument gives text that Windows command-line splitting turns back
 * into the same argument. It also checks that the passive installer command keeps the app's
 * arguments intact, both as a list and once joined into one command line.
 */
#include "updater/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace quillbird::updater {
namespace {

// Only an empty argument or one containing a space, tab or newline is quoted; backslashes, colons
// and '&' alone leave it unchanged. Inside quotes, each backslash run before a quote is doubled
// and the quote gets one more backslash. For example, a\\"b has two backslashes, which become four
// plus one for the quote.
TEST(QuoteWindowsArgument, SplitsBackIntoTheSameArgument)
{
    struct Row
    {
        const char* argument;
        const char* quoted;
    };

    const Row rows[] = {
        {"/P", "/P"},
        {R"(C:\Users\Ann\AppData\Local\Temp\setup.exe)", R"(C:\Users\Ann\AppData\Local\Temp\setup.exe)"},
        {"", R"("")"},
        {"two words", R"("two words")"},
        {"tab\there", "\"tab\there\""},
        {"line\nbreak", "\"line\nbreak\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\Program Files\)", R"("C:\Program Files\\")"},  // a final backslash would escape the closing quote
        {R"(a\\"b)", R"("a\\\\\"b")"},
        {R"(a\\b c)", R"("a\\b c")"},  // backslashes not before a quote stay as they are
        {R"(\\server\share\My Forms\form.pdf)", R"("\\server\share\My Forms\form.pdf")"},
        {"quillbird://callback?code=a&state=b", "quillbird://callback?code=a&state=b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(quote_windows_argument(row.argument), row.quoted);
    }
}

// The installer path comes first, then /P /R /UPDATE /ARGS, then the app's arguments in their
// given order. windows_command_line joins them with spaces and quotes only the two paths that
// contain a space.
TEST(PassiveInstallerCommand, RunsTheInstallerWithTheAppsArguments)
{
    const std::vector<std::string> app_arguments = {R"(C:\Forms\My form.pdf)", "--flag"};
    const auto command = passive_installer_command(R"(C:\Temp\quillbird update\setup.exe)", app_arguments);
    EXPECT_EQ(command,
              (std::vector<std::string>{R"(C:\Temp\quillbird update\setup.exe)",
                                        "/P",
                                        "/R",
                                        "/UPDATE",
                                        "/ARGS",
                                        R"(C:\Forms\My form.pdf)",
                                        "--flag"}));
    EXPECT_EQ(windows_command_line(command),
              R"("C:\Temp\quillbird update\setup.exe" /P /R /UPDATE /ARGS "C:\Forms\My form.pdf" --flag)");
}

}  // namespace
}  // namespace quillbird::updater
