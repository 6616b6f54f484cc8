// What clearing a token file did when it was to clear only while the file still held a given token.
#pragma once

#include "error/app_error.hpp"

#include <optional>

namespace quillbird::secrets {

struct GuardedClear
{
    // False when the file held another token by then (a newer connection or sign-in): nothing was cleared.
    bool cleared = false;
    // A file that could not be opened, or not saved once cleared: its tokens are unusable in this run all the same.
    std::optional<AppError> failure;

    bool operator==(const GuardedClear&) const = default;
};

}  // namespace quillbird::secrets
