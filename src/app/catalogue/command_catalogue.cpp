/*
 * Builds the ordered list of command descriptors, one for each command the front end can invoke.
 * Each descriptor holds the command's name, whether it is asynchronous, its named arguments, its
 * answer type and its doc text. Six group functions add their commands through one Builder, and
 * collect_command_types calls them in a fixed order and then takes the list, so descriptors come
 * out in the order they are added here. Argument and answer types that need NamedTypes are built
 * against the one instance the caller passes in, reached through Builder::types().
 */
#include "app/catalogue/command_catalogue.hpp"

#include "app/catalogue/named_types.hpp"

#include <utility>

namespace quillbird::app::catalogue {
namespace {

// This is only a capacity hint for the descriptor vector. It equals the number of commands added
// below: 5 auth, 10 fill, 4 settings, 5 Google, 7 Drive, and 4 window and release-note commands.
// Adding a command without raising it still works, at the cost of one reallocation.
constexpr std::size_t command_count = 35;

// Chooses the descriptor's is_async flag; Async is the only value that sets it to true.
enum class Kind
{
    Sync,
    Async,
};

class Builder
{
public:
    // The builder keeps a reference to types, so it must not outlive the NamedTypes it was given.
    explicit Builder(NamedTypes& types)
        : types_(types)
    {
        commands_.reserve(command_count);
    }

    // Handed to the group functions, so the type helpers that take NamedTypes use the same
    // instance as result_of.
    NamedTypes& types() { return types_; }

    // A command that answers Result<T, AppError>; the success type is described before the error.
    void add(std::string_view name, Kind kind, std::vector<Argument> arguments, TypeDesc success, std::string_view doc)
    {
        // Even a command that answers nothing_type gets a result here, wrapped by result_of. This
        // is what separates it from add_without_answer, whose descriptor has no result at all.
        auto result = result_of(types_, std::move(success));
        push(name, kind, std::move(arguments), std::move(result), doc);
    }

    // A command declared without an answer.
    void add_without_answer(std::string_view name, Kind kind, std::vector<Argument> arguments, std::string_view doc)
    {
        push(name, kind, std::move(arguments), std::nullopt, doc);
    }

    // Moves the list out, leaving the builder's copy in a moved-from state; collect_command_types
    // calls it once, after every group has been added.
    std::vector<CommandDescriptor> take() { return std::move(commands_); }

private:
    void push(std::string_view name,
              Kind kind,
              std::vector<Argument> arguments,
              std::optional<TypeDesc> result,
              std::string_view doc)
    {
        // Every descriptor built here carries no deprecation, since push is the only place
        // descriptors are created.
        commands_.push_back({.name = name,
                             .is_async = kind == Kind::Async,
                             .arguments = std::move(arguments),
                             .result = std::move(result),
                             .doc = doc,
                             .deprecation = std::nullopt});
    }

    NamedTypes& types_;
    std::vector<CommandDescriptor> commands_;
};

// cancel_oauth_flow is declared without an answer, while logout answers nothing_type. The two
// forms give different descriptors, so switching one changes what the catalogue publishes.
void add_auth_commands(Builder& table)
{
    table.add("start_oauth_flow",
              Kind::Async,
              {},
              nothing_type(),
              " Initiates the OAuth 2.1 PKCE flow: opens the browser for user authorization,\n"
              " waits for the deep-link callback, exchanges the code for tokens, and persists them.");
    table.add_without_answer("cancel_oauth_flow", Kind::Sync, {}, " Cancels a pending OAuth flow.");
    table.add("get_auth_status",
              Kind::Async,
              {},
              boolean_type(),
              " Returns `true` if the user has a valid (or refreshable) session.\n"
              "\n"
              " Treats refresh failure as `not authenticated` so the route guard can\n"
              " redirect to `/auth` instead of surfacing a startup error boundary.");
    table.add("refresh_access_token",
              Kind::Async,
              {},
              nothing_type(),
              " Explicitly refreshes the access token using the stored refresh token.");
    table.add("logout", Kind::Sync, {}, nothing_type(), " Clears all stored tokens, effectively signing the user out.");
}

void add_fill_commands(Builder& table)
{
    // The types reference is fetched once and reused for every type helper in this group.
    auto& types = table.types();
    table.add("get_pdf_info",
              Kind::Sync,
              {},
              optional_of(pdf_info_type(types)),
              " Returns metadata about the currently selected PDF, or `None` if no file is loaded.");
    // Arguments keep the order written in each list, so path comes before source in this command's
    // descriptor.
    table.add("set_pdf_path",
              Kind::Sync,
              {{"path", string_type()}, {"source", pdf_source_type(types)}},
              nothing_type(),
              " Sets the current PDF path from the frontend (drag-and-drop or file picker).");
    table.add("clear_pdf_path",
              Kind::Sync,
              {},
              nothing_type(),
              " Clears the currently selected PDF, returning the app to the empty state.");
    table.add("get_profiles",
              Kind::Async,
              {},
              list_of(profile_type(types)),
              " Fetches the list of active profiles from the Quillbird API.");
    // The string this command answers is the session id that check_status and download_filled then
    // take as their session_id argument.
    table.add(
        "submit_fill",
        Kind::Async,
        {{"text_info", string_type()}, {"profile_ids", list_of(string_type())}, {"file_paths", list_of(string_type())}},
        string_type(),
        " Uploads the selected PDF and creates a fill session.\n"
        " Returns the session ID for status polling.");
    table.add("check_status",
              Kind::Async,
              {{"session_id", string_type()}},
              session_status_type(types),
              " Polls the current status of a fill session.");
    table.add("download_filled",
              Kind::Async,
              {{"session_id", string_type()}},
              string_type(),
              " Downloads the filled PDF and saves it next to the original file as `<name>_filled.pdf`.\n"
              " Returns the absolute path to the saved file.");
    table.add(
        "get_account_me", Kind::Async, {}, account_me_type(types), " Fetches the authenticated user's name and email.");
    table.add("open_file",
              Kind::Async,
              {{"path", string_type()}},
              nothing_type(),
              " Opens a file at the given path with the system's default application.");
    // Each size is described with number_type inside optional_of, so a list entry may be a number
    // or nothing. The doc text gives the reason for using a floating-point number.
    table.add("get_file_sizes",
              Kind::Async,
              {{"paths", list_of(string_type())}},
              list_of(optional_of(number_type())),
              " Returns file sizes in bytes for the given paths.\n"
              " Returns `None` for files that cannot be read (missing, locked, or inaccessible).\n"
              "\n"
              " Sizes are 64-bit floating-point numbers: the frontend uses them as plain numbers\n"
              " for display, and they hold byte counts exactly up to 2^53 (about 9 PB), far\n"
              " beyond any real form file.");
}

void add_settings_commands(Builder& table)
{
    auto& types = table.types();
    table.add("get_settings",
              Kind::Sync,
              {},
              settings_type(types),
              " Returns the current settings without applying side-effects.");
    table.add("update_settings",
              Kind::Sync,
              {{"patch", settings_patch_type(types)}},
              settings_type(types),
              " Merges a partial patch into stored settings, persists, and applies side-effects.\n"
              "\n"
              " Returns the full updated settings so the frontend can sync its store.");
    table.add("apply_settings",
              Kind::Sync,
              {},
              settings_type(types),
              " Loads stored settings and applies them to the window.\n"
              "\n"
              " Called by the frontend after authentication to activate\n"
              " the user's saved preferences.");
    // One of four commands declared without an answer, the others being cancel_oauth_flow,
    // cancel_drive_picker and cancel_drive_open.
    table.add_without_answer("set_fill_active",
                             Kind::Sync,
                             {{"active", boolean_type()}},
                             " Updates the fill guard state.\n"
                             "\n"
                             " Called by the frontend when a fill operation starts (`active = true`)\n"
                             " or finishes (`active = false`).");
}

void add_google_commands(Builder& table)
{
    auto& types = table.types();
    table.add("connect_google_drive",
              Kind::Async,
              {},
              google_service_status_type(types),
              " Initiates the Google OAuth PKCE flow and connects Google Drive.");
    // Unlike cancel_oauth_flow and cancel_drive_picker, this cancel answers nothing_type, so its
    // descriptor has a result.
    table.add("cancel_google_drive_connect",
              Kind::Sync,
              {},
              nothing_type(),
              " Cancels a pending Google Drive OAuth flow by signaling the cancel channel.");
    table.add("disconnect_google_drive",
              Kind::Sync,
              {},
              nothing_type(),
              " Disconnects Google Drive by clearing all stored tokens.");
    table.add("get_google_drive_status",
              Kind::Sync,
              {},
              google_service_status_type(types),
              " Returns the current Google Drive connection status.");
    table.add("get_google_drive_access_token",
              Kind::Async,
              {},
              string_type(),
              " Returns a valid Google Drive OAuth access token, refreshing it if expired.");
}

void add_drive_commands(Builder& table)
{
    auto& types = table.types();
    table.add("open_drive_picker",
              Kind::Async,
              {},
              drive_picker_params_type(types),
              " Opens the Google Drive picker in the system browser and returns the\n"
              " file selected by the user.");
    table.add_without_answer("cancel_drive_picker", Kind::Sync, {}, " Cancels a pending Google Drive picker flow.");
    table.add("select_drive_pdf",
              Kind::Async,
              {{"file_id", string_type()}, {"file_name", string_type()}, {"parent_id", optional_of(string_type())}},
              pdf_info_type(types),
              " Selects a PDF from Google Drive: downloads it to ~/Downloads, validates,\n"
              " updates app state, and returns PDF metadata.");
    // on_progress is described as a channel of download-progress values rather than a plain value,
    // and it is listed last among the four arguments.
    table.add("open_drive_file",
              Kind::Async,
              {{"file_id", string_type()},
               {"user_id", string_type()},
               {"resource_key", optional_of(string_type())},
               {"on_progress", channel_of(download_progress_type(types))}},
              pdf_info_type(types),
              " Opens a PDF from a Google Drive \"Open with\" deep link: verifies the\n"
              " connected account matches the file's owner, streams the download with\n"
              " progress, validates the PDF, and loads it into the app.");
    table.add_without_answer("cancel_drive_open",
                             Kind::Sync,
                             {},
                             " Requests cancellation of the in-flight Google Drive \"Open with\" download.");
    // The answer is optional_of a request type, so an empty slot is answered with nothing rather
    // than an error.
    table.add("take_pending_drive_open",
              Kind::Sync,
              {},
              optional_of(drive_open_with_request_type(types)),
              " Drains and returns a `drive-open` request stashed before the frontend was\n"
              " listening (cold start), or `None`. The frontend calls this on mount so a\n"
              " deep link delivered before its listener attached is not lost.");
    table.add("upload_to_drive",
              Kind::Async,
              {{"local_path", string_type()}, {"folder_id", optional_of(string_type())}},
              nothing_type(),
              " Uploads a local file to Google Drive. Falls back to the original folder\n"
              " if the PDF was selected from Drive.");
}

void add_window_and_release_notes_commands(Builder& table)
{
    table.add("open_settings_window",
              Kind::Async,
              {},
              nothing_type(),
              " Opens the settings window, or focuses it if already open.");
    // Here types() is called inline instead of through a local variable; it reaches the same
    // NamedTypes.
    table.add("get_release_notes",
              Kind::Async,
              {{"version", string_type()}},
              release_notes_type(table.types()),
              " Fetches release notes for a specific version (cached or from GitHub).\n"
              "\n"
              " Checks the local cache first. On a cache miss, fetches from the\n"
              " GitHub Releases API, caches the result, and returns it.");
    table.add("check_whats_new",
              Kind::Sync,
              {},
              boolean_type(),
              " Checks whether the user should see \"What's New\" on this launch.\n"
              "\n"
              " Returns `true` if the current app version differs from the last\n"
              " acknowledged version. On first install, silently records\n"
              " the current version and returns `false`. On upgrade from a version\n"
              " that lacked this feature, detects prior app data and shows the dialog.");
    table.add("acknowledge_version",
              Kind::Sync,
              {},
              nothing_type(),
              " Records that the user has seen the current version's release notes.");
}

}  // namespace

std::vector<CommandDescriptor> collect_command_types(NamedTypes& types)
{
    Builder table(types);
    // The group calls fix the order of the returned descriptors: auth first, then fill, settings,
    // Google and Drive, with the window and release-note commands last. Reordering these calls
    // reorders the catalogue.
    add_auth_commands(table);
    add_fill_commands(table);
    add_settings_commands(table);
    add_google_commands(table);
    add_drive_commands(table);
    add_window_and_release_notes_commands(table);
    return table.take();
}

}  // namespace quillbird::app::catalogue
