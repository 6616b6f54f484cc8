// The What's New commands: the notes of a version (from the cache or the release host), whether the dialog is
// due at this start, and the record that the user has seen the running version's notes.
#pragma once

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "error/app_error.hpp"
#include "release_notes/types.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::release_notes {

inline constexpr std::string_view kCommandsLogTarget = "quillbird_desktop_lib::release_notes::commands";

// The cached notes of exactly this version text; on a miss, fetched, cached, then answered. Awaited at once by its
// caller, whose arguments it uses until it ends.
boost::asio::awaitable<Result<ReleaseNotes>> get_release_notes(const app::AppHandle& app, std::string_view version);

// True when a recorded version differs from the running one, or when none is recorded but "settings.json" shows
// an earlier installation; a first installation records the running version and answers false.
Result<bool> check_whats_new(const app::AppHandle& app, std::string_view running_version);

// The recorded version as the check's Debug line shows it: None, or Some("…") with quotes, backslashes and control
// characters escaped.
std::string recorded_version_debug_form(const std::optional<std::string>& recorded);

Result<void> acknowledge_version(const app::AppHandle& app, std::string_view running_version);

// get_release_notes, check_whats_new and acknowledge_version, against the package version.
std::vector<app::Handler> commands();

}  // namespace quillbird::release_notes
