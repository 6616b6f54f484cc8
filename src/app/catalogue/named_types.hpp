// References to the program types that commands take and answer, each registering its named description on
// first use.
#pragma once

#include "app/catalogue/type_description.hpp"

namespace quillbird::app::catalogue {

TypeDesc app_error_type(NamedTypes& types);
TypeDesc error_kind_type(NamedTypes& types);
// Result<T, AppError>: the generic result type applied to the command's success type.
TypeDesc result_of(NamedTypes& types, TypeDesc success);

TypeDesc settings_type(NamedTypes& types);
TypeDesc settings_patch_type(NamedTypes& types);
TypeDesc pdf_info_type(NamedTypes& types);
TypeDesc pdf_source_type(NamedTypes& types);
TypeDesc profile_type(NamedTypes& types);
TypeDesc account_me_type(NamedTypes& types);
TypeDesc session_status_type(NamedTypes& types);
TypeDesc filling_status_type(NamedTypes& types);
TypeDesc google_service_status_type(NamedTypes& types);
TypeDesc drive_picker_params_type(NamedTypes& types);
TypeDesc drive_open_with_request_type(NamedTypes& types);
TypeDesc download_progress_type(NamedTypes& types);
TypeDesc release_notes_type(NamedTypes& types);

}  // namespace quillbird::app::catalogue
