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

    // A clear that went ahead, however its file fared.
    static GuardedClear after(const Result<void>& clearing)
    {
        return {.cleared = true, .failure = clearing ? std::nullopt : std::optional(clearing.error())};
    }

    bool operator==(const GuardedClear&) const = default;
};

}  // namespace quillbird::secrets
