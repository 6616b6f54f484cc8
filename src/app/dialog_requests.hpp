// The dialogs a page asks for through the dialog plugin, read from the call's arguments with the plugin's
// defaults for whatever the page leaves out.
#pragma once

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"

#include <expected>

namespace quillbird::app {

// "plugin:dialog|ask": buttons "Yes" and "No" unless the page names its own.
std::expected<MessageDialog, DispatchFailure> question_request(const Args& args);
// "plugin:dialog|message": one button, "Ok" unless the page names its own.
std::expected<MessageDialog, DispatchFailure> message_request(const Args& args);
// "plugin:dialog|open": filters that are not objects and extensions that are not text are skipped; a filter
// name that is not text is refused.
std::expected<OpenFileDialog, DispatchFailure> file_dialog_request(const Args& args);

}  // namespace quillbird::app
