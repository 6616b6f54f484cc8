// A Drive file's name, which anyone who can share a file with the user chooses, made into one plain file name
// that stays inside the folder it is joined to, on every file system the program runs on.
#pragma once

#include "error/app_error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbird::integrations::google::drive {

// Leaves room for the "_{n}" a taken name gets, under the 255 bytes most file systems allow.
inline constexpr std::size_t kMaxFileNameBytes = 200;

// Path separators, characters Windows refuses, control characters, characters that would make the name show as
// another (bidirectional marks, embeddings, overrides and isolates, the zero-width space, noncharacters) and bytes
// that are not UTF-8 become "_"; the joiners U+200C and U+200D stay; trailing dots and spaces go; a longer name is cut
// on a character boundary, keeping its extension; a name Windows reserves for a device (CON, CONIN$, NUL, COM1, LPT³
// ...) gets a leading "_". "." and ".." come out empty. Cleaning a cleaned name leaves it as it is.
std::string safe_file_name(std::string_view name);

// The safe name when it ends in ".pdf" (any case); io "Only PDF files are supported." otherwise.
Result<std::string> safe_pdf_file_name(std::string_view name);

}  // namespace quillbird::integrations::google::drive
