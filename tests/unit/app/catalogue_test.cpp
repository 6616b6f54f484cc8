/*
 * Tests that the command catalogue, built by `collect_command_types` as it registers named types
 * into `NamedTypes`, agrees with the dispatcher. The two must agree on order, names, async mode
 * and argument keys. Further tests pin counts, which arguments are optional, the result shapes,
 * the doc-string format, and the set of registered types. `conforms` and `conforms_to_named` walk
 * a JSON value against a type description, recursing through lists, optionals and named records.
 * The last test uses them to check each record's own `to_json` output against the description the
 * page is built from.
 */
#include "api/types.hpp"
#include "app/catalogue/command_catalogue.hpp"
#include "app/catalogue/named_types.hpp"
#include "app/commands.hpp"
#include "error/app_error.hpp"
#include "fill/account.hpp"
#include "fill/current_pdf.hpp"
#include "integrations/google/drive/open_file.hpp"
#include "integrations/google/drive/picker.hpp"
#include "integrations/google/drive/types.hpp"
#include "integrations/google/service.hpp"
#include "release_notes/types.hpp"
#include "settings/types.hpp"
#include "support/fake_app.hpp"
#include "support/promised_responder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quillbird::app::catalogue {
namespace {

class CatalogueTest : public ::testing::Test
{
protected:
    // Finds a descriptor by name through a member projection; the result is dereferenced
    // unchecked, so the name must be in the catalogue.
    const CommandDescriptor& command(std::string_view name) const
    {
        return *std::ranges::find(commands, name, &CommandDescriptor::name);
    }

    // Declared before `commands`, so it exists when `collect_command_types` fills it during member
    // initialisation.
    NamedTypes types;
    std::vector<CommandDescriptor> commands = collect_command_types(types);
};

TEST_F(CatalogueTest, IsTheDispatchersTableInOrderAndKind)
{
    // The dispatcher's table must match the catalogue index by index, not just as a set.
    const auto table = all_commands();
    ASSERT_EQ(commands.size(), 35u);
    ASSERT_EQ(table.size(), commands.size()) << "a catalogue entry has no handler";
    EXPECT_EQ(all_handlers().size(), commands.size()) << "a handler has no catalogue entry";
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        names.insert(commands[i].name);
        EXPECT_EQ(table[i].name, commands[i].name);
        // An entry's `Mode::Async` must agree with the catalogue's `is_async` flag, entry by
        // entry.
        EXPECT_EQ(table[i].mode == Mode::Async, commands[i].is_async) << commands[i].name;
        // A body that waits always runs on the worker pool, so the catalogue must call it async.
        if (std::holds_alternative<WaitingBody>(table[i].body)) {
            EXPECT_TRUE(commands[i].is_async) << commands[i].name;
        }
    }
    // A set the same size as the list means no command name occurs twice.
    EXPECT_EQ(names.size(), commands.size());
    EXPECT_EQ(std::ranges::count_if(commands, &CommandDescriptor::is_async), 18);
}

TEST_F(CatalogueTest, DescribesArgumentsResultsAndDocsAsThePageSeesThem)
{
    // 23 of the 35 commands take no arguments.
    EXPECT_EQ(std::ranges::count_if(commands, [](const auto& c) { return c.arguments.empty(); }), 23);

    std::vector<std::string_view> optional_arguments;
    for (const auto& c : commands) {
        for (const auto& argument : c.arguments) {
            if (argument.type.kind == TypeKind::Optional) {
                optional_arguments.push_back(argument.name);
            }
        }
    }
    // Across the whole catalogue, exactly these three arguments are optional, and in this order.
    EXPECT_EQ(optional_arguments, (std::vector<std::string_view>{"parent_id", "resource_key", "folder_id"}));

    std::vector<std::string_view> without_answer;
    for (const auto& c : commands) {
        // A command either returns nothing, as the four listed below do, or returns
        // `std::result::Result` with the `AppError` type as its error argument.
        if (!c.result) {
            without_answer.push_back(c.name);
        } else {
            EXPECT_EQ(c.result->name, "std::result::Result") << c.name;
            EXPECT_EQ(c.result->arguments.at(1), app_error_type(types)) << c.name;
        }
        EXPECT_FALSE(c.deprecation) << c.name;
    }
    EXPECT_EQ(without_answer,
              (std::vector<std::string_view>{
                  "cancel_oauth_flow", "set_fill_active", "cancel_drive_picker", "cancel_drive_open"}));

    // Gives the success type, which is the first type argument of the command's `Result`.
    const auto success = [&](std::string_view name) {
        return command(name).result->arguments.at(0).kind;
    };
    EXPECT_EQ(success("get_pdf_info"), TypeKind::Optional);
    EXPECT_EQ(success("take_pending_drive_open"), TypeKind::Optional);
    EXPECT_EQ(success("check_status"), TypeKind::Named);
    EXPECT_EQ(command("open_drive_file").arguments.back().type, channel_of(download_progress_type(types)));

    for (const auto& c : commands) {
        ASSERT_FALSE(c.doc.empty()) << c.name;
        EXPECT_NE(c.doc.back(), '\n') << c.name;
        std::size_t start = 0;
        // Runs while `start <= size` so that the text after the last newline is also checked.
        // Taking `min` with `size` turns a failed `find` into the end of the doc. For " a\n\n b"
        // the lines are " a", "" and " b", and after the last one `start` becomes size + 1 and the
        // loop stops. Each line must be empty or start with exactly one space.
        while (start <= c.doc.size()) {
            const auto end = std::min(c.doc.find('\n', start), c.doc.size());
            const auto line = c.doc.substr(start, end - start);
            EXPECT_TRUE(line.empty() || (line.starts_with(' ') && !line.starts_with("  "))) << c.name << ": " << line;
            start = end + 1;
        }
    }
}

TEST_F(CatalogueTest, RegistersEachProgramTypeOnce)
{
    std::set<std::string_view> names;
    for (const auto identity : types.identities()) {
        names.insert(types.find(identity)->name);
    }
    // The exact set of type names the catalogue registers.
    EXPECT_EQ(names,
              (std::set<std::string_view>{"AppError",
                                          "ErrorKind",
                                          "Settings",
                                          "SettingsPatch",
                                          "PdfInfo",
                                          "PdfSource",
                                          "Profile",
                                          "AccountMe",
                                          "SessionStatus",
                                          "FillingStatus",
                                          "GoogleServiceStatus",
                                          "DrivePickerParams",
                                          "DriveOpenWithRequest",
                                          "DownloadProgress",
                                          "ReleaseNotes",
                                          "Result"}));
    // The registry's size equal to the number of distinct names means no name was registered
    // twice.
    EXPECT_EQ(types.size(), names.size());
}

// The page sends each argument under the camelCase form of its catalogue name: calling a command without its
// first argument must be refused for exactly that key.
TEST_F(CatalogueTest, ArgumentKeysAreTheOnesTheDispatcherReads)
{
    testing::FakeApp fake;
    const Dispatcher dispatcher(all_commands(), fake.handle());
    for (const auto& c : commands) {
        // Commands with no arguments, or whose first argument is optional, could accept an empty
        // object, so only those with a required first argument are probed.
        if (c.arguments.empty() || c.arguments.front().type.kind == TypeKind::Optional) {
            continue;
        }
        auto responder = std::make_shared<testing::PromisedResponder>();
        // `dispatch` must accept the call, and the refusal then comes back through the responder.
        // Its reason must begin with the message naming the camelCase key of the first argument.
        ASSERT_TRUE(dispatcher.dispatch(c.name, nlohmann::json::object(), responder));
        const auto [ok, reason] = responder->wait();
        EXPECT_FALSE(ok) << c.name;
        const auto key = camel_case(c.arguments.front().name);
        EXPECT_TRUE(
            reason.is_string()
            && reason.get<std::string>().starts_with(fmt::format("invalid args `{}` for command `{}`", key, c.name)))
            << c.name << ": " << reason.dump();
    }
}

// Whether a value is what the description says the page receives: exact keys in order, and each value's type.
::testing::AssertionResult conforms(const Json& value, const TypeDesc& type, const NamedTypes& types);

::testing::AssertionResult conforms_to_named(const Json& value, const NamedType& named, const NamedTypes& types)
{
    // An enumeration matches when the value equals the wire name of any one variant, after the
    // type's `rename` rule.
    if (named.is_enumeration()) {
        for (const auto& variant : named.variants) {
            if (value == wire_name(variant.name, named.rename)) {
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << value.dump() << " is no variant of " << named.name;
    }
    if (!value.is_object()) {
        return ::testing::AssertionFailure() << value.dump() << " is not a " << named.name << " object";
    }
    // Walks the object's members in step with the declared fields, so order matters. With fields
    // a, b and c, where b may be left out, `{a, c}` passes: at b the member is c, b is absent, and
    // b is skipped. `{a, c, b}` fails at b, since b is present but out of place.
    auto member = value.begin();
    for (const auto& field : named.fields) {
        if (field.skipped) {
            continue;
        }
        const auto key = wire_name(field.name, named.rename);
        if (member == value.end() || member.key() != key) {
            if (field.skipped_if_none && !value.contains(key)) {
                continue;
            }
            return ::testing::AssertionFailure() << named.name << " lacks `" << key << "` here: " << value.dump();
        }
        // Each level appends its record and key, so a nested failure shows its whole path,
        // innermost first.
        if (auto inner = conforms(member.value(), *field.type, types); !inner) {
            return inner << " (in " << named.name << "." << key << ")";
        }
        ++member;
    }
    // Any member left over after all fields were matched is a key the description does not have.
    if (member != value.end()) {
        return ::testing::AssertionFailure() << named.name << " has the extra key `" << member.key() << "`";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult conforms(const Json& value, const TypeDesc& type, const NamedTypes& types)
{
    const auto expect = [&](bool ok, std::string_view what) {
        return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << value.dump() << " is not " << what;
    };
    switch (type.kind) {
    case TypeKind::String:
        return expect(value.is_string(), "a string");
    case TypeKind::Boolean:
        return expect(value.is_boolean(), "a boolean");
    case TypeKind::Number:
        return expect(value.is_number(), "a number");
    case TypeKind::U32:
        // Accepts only numbers held as unsigned integers, so a negative value or a fraction fails.
        return expect(value.is_number_unsigned(), "an unsigned integer");
    case TypeKind::Nothing:
        return expect(value.is_null(), "null");
    case TypeKind::Optional:
        // Null satisfies any optional; any other value is checked against the inner type.
        return value.is_null() ? ::testing::AssertionSuccess() : conforms(value, type.arguments.at(0), types);
    case TypeKind::List:
        if (!value.is_array()) {
            return expect(false, "a list");
        }
        for (const auto& element : value) {
            if (auto inner = conforms(element, type.arguments.at(0), types); !inner) {
                return inner;
            }
        }
        return ::testing::AssertionSuccess();
    case TypeKind::Named:
        // Looks up the record by name, so every named type reached here must be registered in
        // `types`.
        return conforms_to_named(value, *types.find(type.name), types);
    // Channels and generic parameters have no JSON form, so they fall through to a failure.
    case TypeKind::Channel:
    case TypeKind::Generic:
        break;
    }
    return ::testing::AssertionFailure() << "no JSON value takes this type";
}

// What each record's own JSON writer produces matches its description, so the generated page types are true.
TEST_F(CatalogueTest, RecordsAreWrittenAsDescribed)
{
    namespace drive = integrations::google::drive;
    // Some records appear twice, with an optional value absent and then present, so both shapes
    // are checked against the same description.
    const std::vector<std::pair<Json, TypeDesc>> cases = {
        {AppError::api_status("Not available.", 503, "down").to_json(), app_error_type(types)},
        {settings::to_json(settings::Settings{}), settings_type(types)},
        {fill::to_json(fill::PdfInfo{.name = "a.pdf", .path = "/a.pdf", .source_label = std::nullopt}),
         pdf_info_type(types)},
        {fill::to_json(fill::PdfInfo{.name = "a.pdf", .path = "/a.pdf", .source_label = "Google Drive"}),
         pdf_info_type(types)},
        {Json(pdf_intake::pdf_source_name(pdf_intake::PdfSource::DriveOpenWith)), pdf_source_type(types)},
        {fill::to_json(fill::Profile{.id = "p1", .name = "Home", .files_count = 2}), profile_type(types)},
        {api::to_json(api::AccountMe{.email = "ann@example.com", .name = "Ann"}), account_me_type(types)},
        {api::to_json(api::SessionStatus{}), session_status_type(types)},
        {api::to_json(api::SessionStatus{
             .status = "completed",
             .filling_status = api::FillingStatus{.status = "completed", .fields_filled = 3, .fields_total = 4}}),
         session_status_type(types)},
        {integrations::google::to_json(
             integrations::google::GoogleServiceStatus{.connected = true, .email = "ann@example.com"}),
         google_service_status_type(types)},
        {drive::to_json(drive::DrivePickerParams{.file_id = "f", .file_name = "a.pdf", .parent_id = std::nullopt}),
         drive_picker_params_type(types)},
        {drive::to_json(drive::DriveOpenWithRequest{.file_id = "f", .user_id = "u", .resource_key = "k"}),
         drive_open_with_request_type(types)},
        {drive::to_json(drive::DownloadProgress{.downloaded = 10, .total = std::nullopt}),
         download_progress_type(types)},
        {release_notes::to_json(release_notes::ReleaseNotes{.version = "1.5.3", .body = "", .published_at = "x"}),
         release_notes_type(types)},
    };
    for (const auto& [value, type] : cases) {
        EXPECT_TRUE(conforms(value, type, types)) << value.dump();
    }
}

}  // namespace
}  // namespace quillbird::app::catalogue
