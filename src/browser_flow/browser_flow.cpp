/*
 * Draws each round trip's random state and logs, without either state, an answer carrying another
 * state.
 */
#include "browser_flow/browser_flow.hpp"

#include "logging/log.hpp"
#include "oauth/random.hpp"

namespace quillbird::browser_flow {

std::string draw_flow_state()
{
    return oauth::random_alphanumeric(kStateLength);
}

void log_state_mismatch()
{
    logging::warn(kLogTarget, "browser flow: CSRF token mismatch, dropping delivery");
}

}  // namespace quillbird::browser_flow
