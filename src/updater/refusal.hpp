#pragma once

#include <expected>
#include <string>

namespace quillbird::updater {

// The updater's steps give the reason they refused as text.
inline std::unexpected<std::string> refuse(std::string why)
{
    return std::unexpected(std::move(why));
}

}  // namespace quillbird::updater
