// Calling a form-filling command body the way the dispatcher does.
#pragma once

#include "fill/commands.hpp"
#include "support/run_to_end.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <variant>

namespace quillbird::fill {

inline app::Outcome call(const app::AppHandle& app, std::string_view name, const nlohmann::json& args)
{
    for (const auto& command : commands()) {
        if (command.name == name) {
            const app::Args parsed(name, args);
            if (const auto* waiting = std::get_if<app::WaitingBody>(&command.body)) {
                return testing::run_to_end((*waiting)(app, parsed));
            }
            return std::get<app::Body>(command.body)(app, parsed);
        }
    }
    ADD_FAILURE() << "no command " << name;
    return app::answer_null();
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
