/*
 * Checks how the page's dialog requests are read from command arguments. question_request and
 * message_request build a dialog from title, message, kind and button labels, and
 * file_dialog_request reads the multiple flag and the filters. Each test wraps a JSON object in
 * Args with the command name and checks the returned dialog or its error text.
 */
#include "app/dialog_requests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbird::app {
namespace {

TEST(DialogRequests, QuestionAndMessageButtonsFollowThePageOrThePluginDefaults)
{
    struct Row
    {
        std::string name;
        bool question;
        nlohmann::json args;
        std::string ok_label;
        std::string cancel_label;
    };

    // A question defaults to Yes and No, a message to Ok and Cancel. A null label counts as
    // missing, and a given label replaces only its own default. No row makes cancel the default
    // button.
    const std::vector<Row> rows = {
        {"question without labels", true, {{"message", "m"}}, "Yes", "No"},
        {"question with null labels",
         true,
         {{"message", "m"}, {"okLabel", nullptr}, {"cancelLabel", nullptr}},
         "Yes",
         "No"},
        {"question with its own labels",
         true,
         {{"message", "m"}, {"okLabel", "Restart now"}, {"cancelLabel", "Cancel"}},
         "Restart now",
         "Cancel"},
        {"question naming only the confirming label",
         true,
         {{"message", "m"}, {"okLabel", "Replace"}},
         "Replace",
         "No"},
        {"message without a label", false, {{"message", "m"}}, "Ok", "Cancel"},
        {"message with its own label", false, {{"message", "m"}, {"okLabel", "Got it"}}, "Got it", "Cancel"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Args args(row.question ? "plugin:dialog|ask" : "plugin:dialog|message", row.args);

        const auto dialog = row.question ? question_request(args) : message_request(args);

        ASSERT_TRUE(dialog.has_value());
        EXPECT_EQ(dialog->ok_label, row.ok_label);
        EXPECT_EQ(dialog->cancel_label, row.cancel_label);
        EXPECT_FALSE(dialog->cancel_is_default);
    }
}

TEST(DialogRequests, ReadsTitleMessageAndKind)
{
    const nlohmann::json args = {{"title", "Replace current PDF?"},
                                 {"message", "Do you want to replace the current PDF with b.pdf?"}};

    const auto plain = question_request(Args("plugin:dialog|ask", args));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->title, "Replace current PDF?");
    EXPECT_EQ(plain->message, "Do you want to replace the current PDF with b.pdf?");
    EXPECT_EQ(plain->kind, DialogKind::Info);

    // Only warning and error change the kind. info, an unknown string and a missing kind all give
    // Info.
    for (const auto& [kind, expected] : {std::pair{"warning", DialogKind::Warning},
                                         std::pair{"error", DialogKind::Error},
                                         std::pair{"info", DialogKind::Info},
                                         std::pair{"unknown", DialogKind::Info}}) {
        SCOPED_TRACE(kind);
        auto with_kind = args;
        with_kind["kind"] = kind;
        EXPECT_EQ(message_request(Args("plugin:dialog|message", with_kind))->kind, expected);
    }
}

TEST(DialogRequests, RefusesAQuestionWithoutItsMessage)
{
    // A missing message and a message of another type are both refused, and the error text names
    // the message key.
    for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"message", 3}}}) {
        SCOPED_TRACE(args.dump());
        const auto dialog = question_request(Args("plugin:dialog|ask", args));
        ASSERT_FALSE(dialog.has_value());
        EXPECT_NE(dialog.error().text.find("message"), std::string::npos) << dialog.error().text;
    }
}

TEST(DialogRequests, FileDialogKeepsTheUsableFilters)
{
    // The string entry is dropped as not a filter, and the number is left out of the first
    // filter's extensions, so two filters remain with only "pdf" in the first. A multiple value
    // that is not a boolean reads as false rather than failing the request.
    const nlohmann::json args = {
        {"multiple", true},
        {"filters",
         {{{"name", "PDF Files"}, {"extensions", {"pdf", 7}}},
          "not a filter",
          {{"name", "Text"}, {"extensions", {"txt"}}}}},
    };

    const auto dialog = file_dialog_request(Args("plugin:dialog|open", args));

    ASSERT_TRUE(dialog.has_value());
    EXPECT_TRUE(dialog->multiple);
    ASSERT_EQ(dialog->filters.size(), 2u);
    EXPECT_EQ(dialog->filters[0].name, "PDF Files");
    EXPECT_EQ(dialog->filters[0].extensions, std::vector<std::string>{"pdf"});
    EXPECT_EQ(dialog->filters[1].name, "Text");
    EXPECT_FALSE(file_dialog_request(Args("plugin:dialog|open", {{"multiple", "yes"}}))->multiple);
}

TEST(DialogRequests, FileDialogRefusesAFilterNameOfAnotherType)
{
    struct Row
    {
        std::string name;
        nlohmann::json filter_name;
        std::string why;
    };

    // Unlike a bad extension, a filter name of the wrong type fails the whole request. The error
    // names the filters key and the command and describes the type found.
    const std::vector<Row> rows = {
        {"number", 7, "invalid type: integer `7`, expected a string"},
        {"list", {"PDF"}, "invalid type: sequence, expected a string"},
        {"boolean", true, "invalid type: boolean `true`, expected a string"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const nlohmann::json args = {{"filters", {{{"name", row.filter_name}, {"extensions", {"pdf"}}}}}};

        const auto dialog = file_dialog_request(Args("plugin:dialog|open", args));

        ASSERT_FALSE(dialog.has_value());
        EXPECT_EQ(dialog.error().text, "invalid args `filters` for command `plugin:dialog|open`: " + row.why);
    }
}

}  // namespace
}  // namespace quillbird::app
