// Reading one query parameter of a URL, decoded as an HTML form would encode it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbird::oauth {

// The decoded value of the first query parameter called `name` (exact bytes), or nothing.
// The query is the text after the first "?" that precedes any "#"; it is read as
// application/x-www-form-urlencoded: "+" is a space, a "%" without two hex digits stays as it is,
// invalid UTF-8 becomes U+FFFD.
std::optional<std::string> query_param(std::string_view url, std::string_view name);

}  // namespace quillbird::oauth
