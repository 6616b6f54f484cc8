/*
 * Describes each program type that commands take or answer as a NamedType record, and gives each
 * type one reference function that hands its describe routine to NamedTypes::refer. A describe
 * routine runs only on the first reference. It may call other reference functions, so a type's
 * dependencies are registered before the type itself, and identities() lists them in that order.
 * The TypeScript writer walks that order: it turns records into interfaces and enumerations into
 * string unions, spelling keys and variant names through each type's Rename. No routine does I/O,
 * and all texts are literals held by view.
 */
#include "app/catalogue/named_types.hpp"

#include <utility>

namespace quillbird::app::catalogue {
namespace {

// Module path shared by the api::types descriptions. The identity strings passed to refer below
// repeat this path followed by the type name, and nothing here checks that the two agree.
constexpr std::string_view api_types = "quillbird_desktop_lib::api::types";

// The registry parameter is unnamed because this routine refers to no other type; it is still
// needed to match NamedTypes::Describe.
NamedType describe_error_kind(NamedTypes&)
{
    // SnakeCase lower-cases each PascalCase variant and puts an underscore before every later
    // capital, so "Auth" goes on the wire as "auth" and "Io" as "io".
    return {
        .name = "ErrorKind",
        .module_path = "quillbird_desktop_lib::error",
        .doc = " Categorized error kind exposed to the frontend.\n"
               "\n"
               " Serialized as the `kind` field of `AppError` using the same lowercase\n"
               " strings the previous hand-written serializer produced.",
        .variants = {{"Auth", " Authentication errors: expired tokens, failed OAuth, missing credentials."},
                     {"Api", " API errors: non-2xx responses, JSON parse failures."},
                     {"Payment", " Payment errors: insufficient credits, plan limits reached."},
                     {"Io", " File system errors: read/write failures, missing paths."},
                     {"State", " Internal state errors: mutex lock poisoning."},
                     {"Integration", " External integration errors (Google Drive)."}},
        .rename = Rename::SnakeCase,
    };
}

// Calling error_kind_type here registers ErrorKind before AppError, because refer runs this
// routine first and only stores AppError afterwards. The two backend-only fields are skipped and
// have no type. The TypeScript writer drops any field that is skipped or has no type, so the
// generated interface keeps only kind and message.
NamedType describe_app_error(NamedTypes& types)
{
    return {
        .name = "AppError",
        .module_path = "quillbird_desktop_lib::error",
        .doc = " Categorized application error returned from all commands.\n"
               "\n"
               " Carries a user-facing `message` and an optional `diagnostic` string for logging.\n"
               " Errors derived from HTTP responses also carry the originating status code, so\n"
               " retry decisions stay typed instead of inspecting diagnostic strings.\n"
               " Only `{ \"kind\": \"<kind>\", \"message\": \"<msg>\" }` is serialized to the frontend;\n"
               " `diagnostic` and `retryable_status` stay in the backend.",
        .fields = {{.name = "kind", .type = error_kind_type(types), .doc = " Categorized error kind."},
                   {.name = "message",
                    .type = string_type(),
                    .doc = " User-facing message (human-readable, never technical)."},
                   {.name = "diagnostic",
                    .type = std::nullopt,
                    .doc = " Internal diagnostic for logs. Never serialized to the frontend.",
                    .skipped = true},
                   {.name = "retryable_status",
                    .type = std::nullopt,
                    .doc = " HTTP status code if this came from a non-2xx response. Drives retry\n"
                           " decisions for transient HTTP failures. Never serialized to the frontend.",
                    .skipped = true}},
    };
}

// Result is the only description here with generics. result_of fills them with the success type
// and AppError, in that order. The TypeScript writer emits no declaration for a generic type and
// reads argument 0 as a command's success type.
NamedType describe_result(NamedTypes&)
{
    return {
        .name = "Result",
        .module_path = "std::result",
        .doc = "",
        .generics = {"T", "E"},
        .variants = {{.name = "ok", .doc = "", .payload = generic_type("T")},
                     {.name = "err", .doc = "", .payload = generic_type("E")}},
    };
}

// With CamelCase, always_on_top is keyed alwaysOnTop and finder_quick_action is keyed
// finderQuickAction. describe_settings_patch lists the same two names with optional types, so a
// field added here without a counterpart there leaves the two descriptions out of step.
NamedType describe_settings(NamedTypes&)
{
    return {
        .name = "Settings",
        .module_path = "quillbird_desktop_lib::settings::types",
        .doc = " Persisted application settings.\n"
               "\n"
               " Each field represents a user-configurable preference.\n"
               " Adding a new setting requires a field here, an optional field in `SettingsPatch`,\n"
               " a default value, and a line in `Settings::apply`.",
        .fields = {{.name = "always_on_top",
                    .type = boolean_type(),
                    .doc = " Whether the app window stays above all other windows."},
                   {.name = "finder_quick_action",
                    .type = boolean_type(),
                    .doc = " Whether the Finder Quick Action is installed (macOS only)."}},
        .rename = Rename::CamelCase,
        .container_default = true,
    };
}

// Each field becomes "boolean | null" in the generated interface. It also gets a "?" when this
// type is reached through a command argument, because the writer treats such records as written by
// the page.
NamedType describe_settings_patch(NamedTypes&)
{
    return {
        .name = "SettingsPatch",
        .module_path = "quillbird_desktop_lib::settings::types",
        .doc = " Partial settings update - only provided fields are applied.",
        .fields = {{.name = "always_on_top",
                    .type = optional_of(boolean_type()),
                    .doc = " New value for the always-on-top preference."},
                   {.name = "finder_quick_action",
                    .type = optional_of(boolean_type()),
                    .doc = " New value for the Finder Quick Action preference (macOS only)."}},
        .rename = Rename::CamelCase,
    };
}

// No Rename is set, so keys stay snake_case. source_label is optional and skipped_if_none, so the
// writer emits "source_label?: string", using the inner type rather than "string | null".
NamedType describe_pdf_info(NamedTypes&)
{
    return {
        .name = "PdfInfo",
        .module_path = api_types,
        .doc = " Metadata about the currently selected PDF file, sent to the frontend.",
        .fields = {{.name = "name",
                    .type = string_type(),
                    .doc = " File name without directory path (e.g. `form.pdf`)."},
                   {.name = "path", .type = string_type(), .doc = " Absolute path to the file on disk."},
                   {.name = "source_label",
                    .type = optional_of(string_type()),
                    .doc = " Optional human-readable source label (e.g. \"Google Drive\").",
                    .skipped_if_none = true}},
    };
}

NamedType describe_pdf_source(NamedTypes&)
{
    // KebabCase splits before each capital, so "DragDrop" becomes "drag-drop" and "DriveOpenWith"
    // becomes "drive-open-with".
    return {
        .name = "PdfSource",
        .module_path = api_types,
        .doc = " Entry path through which a PDF was delivered to the app.\n"
               "\n"
               " Serves as a structured label in the log lines of `set_pdf_path` and\n"
               " `accept_external_pdf`.",
        .variants = {{"DragDrop", " Frontend drag-and-drop onto the webview"},
                     {"FilePicker", " Frontend native file picker dialog."},
                     {"FileAssociation",
                      " macOS file association, delivered by the framework's file-opened run event."},
                     {"SingleInstance", " Second app instance forwarding its CLI path to the running instance."},
                     {"DriveOpenWith", " Google Drive \"Open with\" deep link from the Drive UI."}},
        .rename = Rename::KebabCase,
    };
}

// files_count is u32, which the TypeScript writer renders as number, the same as Number. Its key
// stays files_count because no Rename is set.
NamedType describe_profile(NamedTypes&)
{
    return {
        .name = "Profile",
        .module_path = api_types,
        .doc = " A user profile used to pre-fill form fields (sent to the frontend).",
        .fields = {{.name = "id", .type = string_type(), .doc = " Unique profile identifier."},
                   {.name = "name", .type = string_type(), .doc = " Human-readable profile name."},
                   {.name = "files_count", .type = u32_type(), .doc = " Number of files attached to this profile."}},
    };
}

NamedType describe_account_me(NamedTypes&)
{
    return {
        .name = "AccountMe",
        .module_path = api_types,
        .doc = " User account information returned by `GET /v1/account/me`.",
        .fields = {{.name = "email", .type = string_type(), .doc = " User's email address."},
                   {.name = "name", .type = string_type(), .doc = " User's display name."}},
    };
}

// The TypeScript writer does not read has_default. These fields are therefore still written as "T
// | null", with a "?" only when the record is written by the page.
NamedType describe_filling_status(NamedTypes&)
{
    return {
        .name = "FillingStatus",
        .module_path = api_types,
        .doc = " Tracks the progress of form field population during a fill session.",
        .fields = {{.name = "status",
                    .type = optional_of(string_type()),
                    .doc = " Filling phase status (e.g., `\"started\"`, `\"completed\"`).",
                    .has_default = true},
                   {.name = "fields_filled",
                    .type = optional_of(u32_type()),
                    .doc = " Number of form fields populated so far.",
                    .has_default = true},
                   {.name = "fields_total",
                    .type = optional_of(u32_type()),
                    .doc = " Total number of form fields to populate.",
                    .has_default = true}},
    };
}

// Referring to FillingStatus from this routine registers it ahead of SessionStatus when neither
// exists yet. The writer prints the optional field as "FillingStatus | null", using the registered
// short name.
NamedType describe_session_status(NamedTypes& types)
{
    return {
        .name = "SessionStatus",
        .module_path = api_types,
        .doc = " Current status of a fill session returned by `GET /v1/sessions/:id`.",
        .fields = {{.name = "status",
                    .type = optional_of(string_type()),
                    .doc = " Session status string (e.g., `\"completed\"`, `\"failed\"`), or `None` if pending.",
                    .has_default = true},
                   {.name = "filling_status",
                    .type = optional_of(filling_status_type(types)),
                    .doc = " Progress details for the fill operation, or `None` before filling begins.",
                    .has_default = true}},
    };
}

NamedType describe_google_service_status(NamedTypes&)
{
    return {
        .name = "GoogleServiceStatus",
        .module_path = "quillbird_desktop_lib::integrations::google::oauth",
        .doc = " Connection status for any Google service.",
        .fields = {{.name = "connected", .type = boolean_type(), .doc = " Whether the service is currently connected."},
                   {.name = "email",
                    .type = optional_of(string_type()),
                    .doc = " Email address of the connected Google account."}},
        .rename = Rename::CamelCase,
    };
}

// Under CamelCase, file_id becomes fileId and parent_id becomes parentId. parent_id lacks
// skipped_if_none, so its key is required ("string | null") unless the record is written by the
// page.
NamedType describe_drive_picker_params(NamedTypes&)
{
    return {
        .name = "DrivePickerParams",
        .module_path = "quillbird_desktop_lib::integrations::google::drive::picker",
        .doc = " File selected by the user in the Google Drive picker.",
        .fields = {{.name = "file_id", .type = string_type(), .doc = " Google Drive file ID."},
                   {.name = "file_name",
                    .type = string_type(),
                    .doc = " Human-readable file name as shown in Google Drive."},
                   {.name = "parent_id",
                    .type = optional_of(string_type()),
                    .doc = " Parent folder ID, or `None` for files in the user's Drive root."}},
        .rename = Rename::CamelCase,
    };
}

// The same camelCase rule sends user_id as userId and resource_key as resourceKey.
NamedType describe_drive_open_with_request(NamedTypes&)
{
    return {
        .name = "DriveOpenWithRequest",
        .module_path = "quillbird_desktop_lib::integrations::google::drive::open_with",
        .doc = " A parsed `quillbird://drive-open` request from the Drive UI web bridge.",
        .fields = {{.name = "file_id", .type = string_type(), .doc = " Google Drive file ID to open."},
                   {.name = "user_id",
                    .type = string_type(),
                    .doc = " Google account id (the OIDC `sub`) the file belongs to, used to verify\n"
                           " the connected Drive account matches the one that initiated the open."},
                   {.name = "resource_key",
                    .type = optional_of(string_type()),
                    .doc = " Resource key for link-shared files, or `None` when the file has none."}},
        .rename = Rename::CamelCase,
    };
}

// Both counts use Number, a 64-bit float, which holds whole byte counts exactly above the u32
// range up to 2^53. total is written as "number | null".
NamedType describe_download_progress(NamedTypes&)
{
    return {
        .name = "DownloadProgress",
        .module_path = "quillbird_desktop_lib::integrations::google::drive::commands",
        .doc = " Download progress streamed over a channel to the open-with flow.",
        .fields = {{.name = "downloaded", .type = number_type(), .doc = " Bytes written so far."},
                   {.name = "total",
                    .type = optional_of(number_type()),
                    .doc = " Total bytes when the server sends `Content-Length`, otherwise `None`."}},
        .rename = Rename::CamelCase,
    };
}

// Under CamelCase, published_at is keyed publishedAt; version and body are unchanged.
NamedType describe_release_notes(NamedTypes&)
{
    return {
        .name = "ReleaseNotes",
        .module_path = "quillbird_desktop_lib::release_notes::types",
        .doc = " Release notes for a specific app version, serialized to the frontend.",
        .fields = {{.name = "version", .type = string_type(), .doc = " Semantic version string (e.g., \"1.5.3\")."},
                   {.name = "body", .type = string_type(), .doc = " Markdown-formatted release notes body."},
                   {.name = "published_at",
                    .type = optional_of(string_type()),
                    .doc = " ISO 8601 publication date, if available."}},
        .rename = Rename::CamelCase,
    };
}

}  // namespace

// Each function below passes a fixed literal identity and its describe routine to refer. The first
// call stores the description, and later calls only build a fresh Named reference to the same
// identity.
TypeDesc error_kind_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::error::ErrorKind", describe_error_kind);
}

TypeDesc app_error_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::error::AppError", describe_app_error);
}

// The caller builds success before this call, so any named type in it registers first.
// app_error_type then registers ErrorKind and AppError, and Result comes last. For example, a
// first result_of(types, settings_type(types)) leaves the order Settings, ErrorKind, AppError,
// Result.
TypeDesc result_of(NamedTypes& types, TypeDesc success)
{
    auto error = app_error_type(types);
    // The argument order matches describe_result's generics, T then E; the TypeScript writer takes
    // argument 0 as the success type.
    return types.refer("std::result::Result", describe_result, {std::move(success), std::move(error)});
}

TypeDesc settings_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::settings::types::Settings", describe_settings);
}

TypeDesc settings_patch_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::settings::types::SettingsPatch", describe_settings_patch);
}

TypeDesc pdf_info_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::api::types::PdfInfo", describe_pdf_info);
}

TypeDesc pdf_source_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::api::types::PdfSource", describe_pdf_source);
}

TypeDesc profile_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::api::types::Profile", describe_profile);
}

TypeDesc account_me_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::api::types::AccountMe", describe_account_me);
}

TypeDesc session_status_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::api::types::SessionStatus", describe_session_status);
}

TypeDesc filling_status_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::api::types::FillingStatus", describe_filling_status);
}

TypeDesc google_service_status_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::integrations::google::oauth::GoogleServiceStatus",
                       describe_google_service_status);
}

TypeDesc drive_picker_params_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::integrations::google::drive::picker::DrivePickerParams",
                       describe_drive_picker_params);
}

TypeDesc drive_open_with_request_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::integrations::google::drive::open_with::DriveOpenWithRequest",
                       describe_drive_open_with_request);
}

TypeDesc download_progress_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::integrations::google::drive::commands::DownloadProgress",
                       describe_download_progress);
}

TypeDesc release_notes_type(NamedTypes& types)
{
    return types.refer("quillbird_desktop_lib::release_notes::types::ReleaseNotes", describe_release_notes);
}

}  // namespace quillbird::app::catalogue
