// Values from outside that become part of a URL's path.
#pragma once

#include <string>
#include <string_view>

namespace quillbird::api {

// The value percent-encoded as exactly one path segment: only unreserved characters stay, and "." and ".." are
// encoded so they cannot be read as dot segments that move the request to another resource.
std::string path_segment(std::string_view value);

}  // namespace quillbird::api
