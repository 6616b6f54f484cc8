// The decoder's words for a JSON value of the wrong shape, shared by argument extraction and record decoding.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quillbird::app {

// "invalid type: string \"x\", expected a boolean".
std::string invalid_type_text(const nlohmann::json& value, std::string_view expected);

}  // namespace quillbird::app
