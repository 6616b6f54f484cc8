// Calling a command of a table the way the dispatcher does, on the test's thread.
#pragma once

#include "app/dispatcher.hpp"
#include "support/run_to_end.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <variant>

namespace quillbird::testing {

// Runs `name`'s body from `table` (handlers or the dispatcher's rows) to its end; fails the test when no row has
// that name.
template <typename Table>
app::Outcome call_command(const Table& table,
                          const app::AppHandle& app,
                          std::string_view name,
                          const nlohmann::json& args = nlohmann::json::object())
{
    for (const auto& command : table) {
        if (command.name == name) {
            const app::Args parsed(name, args);
            if (const auto* waiting = std::get_if<app::WaitingBody>(&command.body)) {
                return run_to_end((*waiting)(app, parsed));
            }
            return std::get<app::Body>(command.body)(app, parsed);
        }
    }
    ADD_FAILURE() << "no command " << name;
    return app::answer_null();
}

}  // namespace quillbird::testing
