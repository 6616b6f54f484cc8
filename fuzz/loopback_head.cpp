// The head of a request that reaches the loopback listener during a Google connect; anything on the machine can
// send one.
#include "harness.hpp"
#include "integrations/google/loopback.hpp"

using namespace quillbird;
using namespace quillbird::integrations::google;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto request = parse_loopback_request(fuzz::text_of(data, size));
    if (const auto* callback = std::get_if<LoopbackCallback>(&request)) {
        fuzz::require(fuzz::is_utf8(callback->code) && fuzz::is_utf8(callback->state),
                      "a redirect's code and state are UTF-8");
    }
    return 0;
}
