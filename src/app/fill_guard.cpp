/*
 * Forwards the set_fill_active command's flag to the guard unchanged.
 */
#include "app/fill_guard.hpp"

namespace quillbird::app {

void set_fill_active(FillGuard& guard, bool active)
{
    guard.set_active(active);
}

}  // namespace quillbird::app
