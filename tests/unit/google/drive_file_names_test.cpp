/*
 * Tests the two helpers that choose a Drive download's target path. One turns a Drive file name
 * into a single safe file name that must end in .pdf; the other finds the user's Downloads folder
 * from the XDG user-dirs file, with a fallback to home/Downloads. Both tests are table-driven, and
 * each row runs under SCOPED_TRACE so a failure names its row. The name test also checks that
 * cleaning is idempotent, that results fit kMaxFileNameBytes and that joining a result to a folder
 * adds exactly one path component.
 */
#include "integrations/google/drive/downloads_folder.hpp"
#include "integrations/google/drive/safe_file_name.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillbird::integrations::google::drive {
namespace {

// Checks only sequence lengths: the lead byte gives the length (below 0x80 one byte, below 0xE0
// two, below 0xF0 three, else four), and each following byte must have its top two bits set to 10.
bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence running past the end means a cut split a character.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(SafePdfFileName, MakesHostileDriveNamesOneFileNameInsideTheFolder)
{
    struct Row
    {
        std::string name;
        std::string drive_name;
        std::optional<std::string> saved;  // nothing: refused as not a PDF
    };

    // 304 bytes; the expected cut keeps 196 'a's plus .pdf, 200 bytes in all.
    const std::string long_ascii = std::string(300, 'a') + ".pdf";
    std::string long_accented;
    for (int i = 0; i < 150; ++i) {
        long_accented += "\xC3\xA9";  // é, two bytes
    }
    long_accented = "x" + long_accented + ".pdf";  // odd length before the extension: a cut must step back

    // Rows with no saved name must be refused with the PDF message; every other row must give
    // exactly that name.
    const std::vector<Row> rows = {
        {"plain", "tax-form.pdf", "tax-form.pdf"},
        {"any case of the extension", "Scan.PDF", "Scan.PDF"},
        {"UTF-8 kept", "r\xC3\xA9sum\xC3\xA9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"},
        {"parent folders", "../../etc/passwd.pdf", ".._.._etc_passwd.pdf"},
        {"Windows separators and a drive", "C:\\Users\\x.pdf", "C__Users_x.pdf"},
        {"a root", "/tmp/x.pdf", "_tmp_x.pdf"},
        {"characters Windows refuses", "a<b>c:d\"e|f?g*.pdf", "a_b_c_d_e_f_g_.pdf"},
        {"control characters", "a\nb\tc\x7F\x01.pdf", "a_b_c__.pdf"},
        {"a C1 control", "a\xC2\x85.pdf", "a_.pdf"},
        {"bytes that are not UTF-8", "\xFF\xFE\xC3.pdf", "___.pdf"},
        {"trailing dots and spaces", "report.pdf. . ", "report.pdf"},
        {"reserved device name", "CON.pdf", "_CON.pdf"},
        {"reserved in another case, with a port number", "com1.PDF", "_com1.PDF"},
        {"reserved before a space", "lpt9 .pdf", "_lpt9 .pdf"},
        {"reserved only as a whole base name", "CONSOLE.pdf", "CONSOLE.pdf"},
        {"a port number of two digits", "COM10.pdf", "COM10.pdf"},
        {"port zero", "lpt0.pdf", "_lpt0.pdf"},
        {"console input", "CONIN$.pdf", "_CONIN$.pdf"},
        {"console output in another case", "conout$.PDF", "_conout$.PDF"},
        {"a superscript port number", "COM\xC2\xB9.pdf", "_COM\xC2\xB9.pdf"},
        {"another superscript port number, before a space", "lpt\xC2\xB3 .pdf", "_lpt\xC2\xB3 .pdf"},
        {"a superscript that is no port number", "COM\xC2\xB4.pdf", "COM\xC2\xB4.pdf"},
        {"a device name only once cut",
         "CON" + std::string(197, ' ') + "x.pdf",
         "_CON" + std::string(192, ' ') + ".pdf"},
        {"a right-to-left override",
         "invoice\xE2\x80\xAE"
         "fdp.exe.pdf",
         "invoice_fdp.exe.pdf"},
        {"bidirectional embeddings, isolates and marks",
         "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9"
         "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C.pdf",
         "___________.pdf"},
        {"a zero-width space and a byte order mark", "a\xE2\x80\x8B\xEF\xBB\xBF.pdf", "a__.pdf"},
        // Regression: the joiners were replaced, which changed ordinary words and emoji.
        {"a Persian name with a zero-width non-joiner",
         "\xD9\x86\xD8\xA7\xD9\x85\xD9\x87\xE2\x80\x8C\xD9\x87\xD8\xA7.pdf",
         "\xD9\x86\xD8\xA7\xD9\x85\xD9\x87\xE2\x80\x8C\xD9\x87\xD8\xA7.pdf"},
        {"an emoji joined by a zero-width joiner",
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB notes.pdf",
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB notes.pdf"},
        {"line and paragraph separators", "a\xE2\x80\xA8\xE2\x80\xA9.pdf", "a__.pdf"},
        {"noncharacters", "a\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90\xF0\x9F\xBF\xBF.pdf", "a____.pdf"},
        {"visible neighbours kept",
         "a\xE2\x80\x8A\xE2\x80\x90\xE2\x81\xB0\xEF\xBF\xBD.pdf",
         "a\xE2\x80\x8A\xE2\x80\x90\xE2\x81\xB0\xEF\xBF\xBD.pdf"},
        {"very long", long_ascii, std::string(196, 'a') + ".pdf"},
        {"long with spaces where the cut falls",
         std::string(150, 'a') + std::string(100, ' ') + "b.pdf",
         std::string(150, 'a') + std::string(46, ' ') + ".pdf"},
        {"dot", ".", std::nullopt},
        {"dot dot", "..", std::nullopt},
        {"no extension", "form", std::nullopt},
        {"another extension", "notes.txt", std::nullopt},
        {"pdf hidden behind another extension", "form.pdf.exe", std::nullopt},
        {"only the extension", ".pdf", std::nullopt},
        {"empty", "", std::nullopt},
        {"a separator after the extension", "x.pdf/", std::nullopt},
    };
    // The folder is only joined in memory, never created.
    const std::filesystem::path folder = "/home/ada/Downloads";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string cleaned = safe_file_name(row.drive_name);
        EXPECT_EQ(safe_file_name(cleaned), cleaned) << "cleaning a cleaned name changes it";
        const auto safe = safe_pdf_file_name(row.drive_name);
        if (!row.saved) {
            ASSERT_FALSE(safe.has_value()) << *safe;
            EXPECT_EQ(safe.error().message(), "Only PDF files are supported.");
            continue;
        }
        ASSERT_TRUE(safe.has_value()) << safe.error().message();
        EXPECT_EQ(*safe, *row.saved);
        // Joined to the folder, the name must stay a single component directly under it.
        EXPECT_LE(safe->size(), kMaxFileNameBytes);
        const auto joined = folder / *safe;
        EXPECT_EQ(joined.parent_path(), folder);
        EXPECT_EQ(joined.filename().string(), *safe);
    }

    // The base is 301 bytes before .pdf, so a 196-byte cut would fall between the two bytes of a
    // character; the result must still be valid UTF-8.
    const auto accented = safe_pdf_file_name(long_accented);
    ASSERT_TRUE(accented.has_value());
    EXPECT_LE(accented->size(), kMaxFileNameBytes);
    EXPECT_TRUE(accented->ends_with(".pdf"));
    EXPECT_TRUE(is_valid_utf8(*accented));
}

TEST(FindDownloadsFolder, ReadsTheUserDirsFileAndFallsBackToHomeDownloads)
{
    struct Row
    {
        std::string name;
        std::map<std::string, std::string> files;  // below the temp folder
        std::vector<std::string> folders;
        bool own_config_home = false;  // XDG_CONFIG_HOME points at "xdg"
        std::optional<std::string> expected;
    };

    // A configured folder is used only if it exists, and otherwise home/Downloads if that exists.
    // An unquoted value is not read and gives no folder at all, even though home/dl exists.
    const std::vector<Row> rows = {
        {"the configured folder under $HOME",
         {{"home/.config/user-dirs.dirs",
           "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\"\n"}},
         {"home/T\xC3\xA9l", "home/Downloads"},
         false,
         "home/T\xC3\xA9l"},
        {"an absolute configured folder",
         {{"home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"@/elsewhere\"\n"}},
         {"elsewhere"},
         false,
         "elsewhere"},
        {"the last assignment, with escapes",
         {{"home/.config/user-dirs.dirs",
           "XDG_DOWNLOAD_DIR=\"$HOME/first\"\n  XDG_DOWNLOAD_DIR=\"$HOME/my \\\"dl\\\"\"\n"}},
         {"home/first", "home/my \"dl\""},
         false,
         "home/my \"dl\""},
        {"XDG_CONFIG_HOME instead of ~/.config",
         {{"home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/wrong\"\n"},
          {"xdg/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/right\"\n"}},
         {"home/wrong", "home/right"},
         true,
         "home/right"},
        {"a configured folder that does not exist",
         {{"home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/gone\"\n"}},
         {"home/Downloads"},
         false,
         "home/Downloads"},
        {"no user-dirs file", {}, {"home/Downloads"}, false, "home/Downloads"},
        {"a line that does not read",
         {{"home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=$HOME/dl\n"}},
         {"home/dl"},
         false,
         std::nullopt},
        {"nothing exists",
         {{"home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/gone\"\n"}},
         {"home"},
         false,
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempDir temp;
        const std::string root = temp.path().string();
        for (const auto& [path, content] : row.files) {
            std::string text = content;
            // An '@' in the file text becomes the temp root, so rows can write absolute paths.
            if (const auto at = text.find('@'); at != std::string::npos) {
                text.replace(at, 1, root);
            }
            temp.write(path, text);
        }
        for (const auto& folder : row.folders) {
            std::filesystem::create_directories(temp.path() / folder);
        }
        // A fake environment: HOME is root/home, XDG_CONFIG_HOME is set only for rows that ask for
        // it, and every other variable is unset.
        const config::EnvReader env = [&](std::string_view name) -> std::optional<std::string> {
            if (name == "HOME") {
                return root + "/home";
            }
            if (name == "XDG_CONFIG_HOME" && row.own_config_home) {
                return root + "/xdg";
            }
            return std::nullopt;
        };
        const auto found = find_downloads_folder(env);
        if (row.expected) {
            EXPECT_EQ(found, temp.path() / *row.expected);
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
    // With no HOME and nothing else set, no folder is found.
    EXPECT_EQ(find_downloads_folder([](std::string_view) { return std::nullopt; }), std::nullopt);
}

}  // namespace
}  // namespace quillbird::integrations::google::drive
