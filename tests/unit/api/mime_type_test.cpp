#include "api/mime_type.hpp"

#include <gtest/gtest.h>

namespace quillbird::api {
namespace {

TEST(MimeTypeForPathTest, ChoosesByTheLowerCasedExtension)
{
    struct Row
    {
        std::string path;
        std::string type;
    };

    const std::vector<Row> rows = {
        {"/data/form.pdf", "application/pdf"},
        {"/data/FORM.PDF", "application/pdf"},
        {"/data/letter.doc", "application/msword"},
        {"/data/report.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"/data/notes.txt", "text/plain"},
        {"/data/table.csv", "text/csv"},
        {"/data/old.xls", "application/vnd.ms-excel"},
        {"C:\\data\\Sheet.XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"/data/archive.tar.pdf", "application/pdf"},
        {"C:\\data\\notes", "application/octet-stream"},
        {"/data/image.png", "application/octet-stream"},
        {"/data/.pdf", "application/octet-stream"},
        {"/data/trailing.", "application/octet-stream"},
        {"/data.pdf/notes", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& row : rows) {
        // SCOPED_TRACE adds the path to any failure message, and EXPECT_EQ does not stop the test,
        // so one run reports every failing row.
        SCOPED_TRACE(row.path);
        EXPECT_EQ(mime_type_for_path(row.path), row.type);
    }
}

}  // namespace
}  // namespace quillbird::api
