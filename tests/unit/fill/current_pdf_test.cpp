/*
 * Checks the commands that set, read and clear the current PDF path, called through the same
 * dispatch the front end uses. Each accepted set and each clear emits a pdf-changed event with a
 * null payload. Refused candidates leave both the state and the event log untouched. Setting a
 * path drops the Drive origin and source label left from before, and relative paths are resolved
 * against the working folder.
 */
#include "fill/current_pdf.hpp"

#include "call_command.hpp"
#include "support/fake_app.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

namespace quillbird::fill {
namespace {

using testing::EmittedEvent;

// Every change is announced with this event and no payload.
const EmittedEvent kPdfChanged{"pdf-changed", nullptr};

class CurrentPdfTest : public ::testing::Test
{
protected:
    testing::FakeApp fake;
    app::AppHandle app = fake.handle();
};

TEST_F(CurrentPdfTest, SetGetAndClearReportTheCurrentPdfAndEmitEveryChange)
{
    // The upper-case extension is accepted, and the name is reported as written.
    const auto path = fake.temp.write("in/Tax.PDF", "%PDF-").string();
    fake.state.set_pdf_source_label("Google Drive");
    fake.state.set_drive_origin("folder-1");

    ASSERT_EQ(answered(call(app, "set_pdf_path", {{"path", path}, {"source", "drag-drop"}})), nullptr);
    EXPECT_EQ(answered(call(app, "get_pdf_info", nlohmann::json::object())).dump(),
              app::Json({{"name", "Tax.PDF"}, {"path", path}}).dump());
    EXPECT_EQ(fake.state.current_drive_origin(), std::nullopt);

    ASSERT_EQ(answered(call(app, "clear_pdf_path", nlohmann::json::object())), nullptr);
    EXPECT_EQ(answered(call(app, "get_pdf_info", nlohmann::json::object())), nullptr);
    // Clearing when nothing is current still succeeds and still emits, which is why three events
    // are expected.
    ASSERT_EQ(answered(call(app, "clear_pdf_path", nlohmann::json::object())), nullptr);

    EXPECT_EQ(fake.events.emitted(), (std::vector{kPdfChanged, kPdfChanged, kPdfChanged}));
}

TEST_F(CurrentPdfTest, GetPdfInfoCarriesTheSourceLabelWhenOneIsSet)
{
    // The path need not exist for get_pdf_info; the name is its last component.
    fake.state.set_current_pdf_path("/gone/form.pdf");
    fake.state.set_pdf_source_label("Google Drive");
    EXPECT_EQ(get_pdf_info(app)->value().source_label, "Google Drive");
    EXPECT_EQ(to_json(get_pdf_info(app)->value()).dump(),
              R"({"name":"form.pdf","path":"/gone/form.pdf","source_label":"Google Drive"})");
}

TEST_F(CurrentPdfTest, RelativePathIsMadeAbsoluteAgainstTheWorkingFolder)
{
    fake.temp.write("rel/form.pdf", "%PDF-");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(fake.temp.path());
    const auto set = set_pdf_path(app, "rel/form.pdf", pdf_intake::PdfSource::FilePicker);
    // The working folder is restored before any assertion, so a failing check cannot leave later
    // tests running inside the temporary folder.
    std::filesystem::current_path(previous);

    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(fake.state.require_current_pdf_path().value(), (fake.temp.path() / "rel/form.pdf").string());
}

TEST_F(CurrentPdfTest, RefusedCandidatesChangeNothingAndEmitNothing)
{
    const auto current = fake.temp.write("current.pdf", "%PDF-").string();
    fake.state.set_current_pdf_path(current);
    const auto text = fake.temp.write("notes.pdf.txt", "x").string();
    const auto dotfile = fake.temp.write(".pdf", "x").string();

    struct Row
    {
        std::string name;
        nlohmann::json args;
        // An AppError is compared whole; a string only has to appear in the dispatch failure text,
        // which names the bad argument.
        std::variant<std::string, AppError> expected;  // dispatch text fragment or error
    };

    // The source is matched exactly, with case and dash, so "Drag-Drop" and "dragdrop" fail as bad
    // arguments; a name that is only ".pdf" is refused like a wrong extension.
    const std::vector<Row> rows = {
        {"missing file",
         {{"path", (fake.temp.path() / "no.pdf").string()}, {"source", "drag-drop"}},
         AppError::io_message("The selected file does not exist.")},
        {"other extension",
         {{"path", text}, {"source", "file-picker"}},
         AppError::io_message("Only PDF files are supported.")},
        {"name is only the extension",
         {{"path", dotfile}, {"source", "file-picker"}},
         AppError::io_message("Only PDF files are supported.")},
        {"source in other case", {{"path", current}, {"source", "Drag-Drop"}}, std::string("`source`")},
        {"source without dash", {{"path", current}, {"source", "dragdrop"}}, std::string("`source`")},
        {"missing path", {{"source", "drag-drop"}}, std::string("`path`")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto outcome = call(app, "set_pdf_path", row.args);
        ASSERT_FALSE(outcome.has_value());
        if (const auto* error = std::get_if<AppError>(&row.expected)) {
            EXPECT_EQ(std::get<AppError>(outcome.error()), *error);
        } else {
            EXPECT_THAT(std::get<app::DispatchFailure>(outcome.error()).text,
                        ::testing::HasSubstr(std::get<std::string>(row.expected)));
        }
    }
    EXPECT_EQ(fake.state.require_current_pdf_path().value(), current);
    EXPECT_TRUE(fake.events.emitted().empty());
}

}  // namespace
}  // namespace quillbird::fill
