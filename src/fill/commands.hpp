// The form-filling commands of the dispatcher table.
#pragma once

#include "app/dispatcher.hpp"

#include <vector>

namespace quillbird::fill {

std::vector<app::Handler> commands();

}  // namespace quillbird::fill
