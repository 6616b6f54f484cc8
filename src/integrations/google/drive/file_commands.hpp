// The Drive commands that bring a file into the program: select_drive_pdf (the picker's choice) and
// open_drive_file ("Open with", with progress over its "onProgress" channel).
#pragma once

#include "app/dispatcher.hpp"
#include "integrations/google/drive/intake.hpp"

#include <vector>

namespace quillbird::integrations::google::drive {

std::vector<app::Handler> drive_file_commands(DriveFileSettings settings = {});

}  // namespace quillbird::integrations::google::drive
