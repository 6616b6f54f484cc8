// One query parameter read from a URL that came from outside: the name on the first line, the URL after it.
#include "oauth/query_param.hpp"

#include "harness.hpp"

using namespace quillbird;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [name, url] = fuzz::split_first_line(fuzz::text_of(data, size));
    if (const auto value = oauth::query_param(url, name)) {
        fuzz::require(fuzz::is_utf8(*value), "a decoded parameter is UTF-8");
        fuzz::require(value->size() <= 3 * url.size(), "a decoded parameter grows at most threefold (U+FFFD)");
    }
    return 0;
}
