// Calling a form-filling command body the way the dispatcher does.
#pragma once

#include "fill/commands.hpp"
#include "support/call_command.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <variant>

namespace quillbird::fill {

inline app::Outcome call(const app::AppHandle& app, std::string_view name, const nlohmann::json& args)
{
    return testing::call_command(commands(), app, name, args);
}

// The answered JSON; a failed call fails the test and reads as the string "failed".
inline app::Json answered(const app::Outcome& outcome)
{
    if (!outcome) {
        const auto* error = std::get_if<AppError>(&outcome.error());
        ADD_FAILURE() << "the call failed: "
                      << (error ? error->message() : std::get<app::DispatchFailure>(outcome.error()).text);
        return "failed";
    }
    return *outcome;
}

}  // namespace quillbird::fill
