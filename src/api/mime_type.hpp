// Content types of source files sent with a fill, by file extension.
#pragma once

#include <string_view>

namespace quillbird::api {

// The content type for the extension of the path's file name (compared in lower case);
// "application/octet-stream" for any other extension or none. The file itself is not read.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace quillbird::api
