// A launch argument on the program's own scheme, as the system hands it over, routed to the features that wait
// for it (sign-in answers, Drive "Open with", the Drive picker's answer).
#include "app/deep_links.hpp"
#include "fuzz_app.hpp"
#include "harness.hpp"

#include <array>
#include <string>

using namespace quillbird;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::FuzzApp app;
    const std::string link(fuzz::text_of(data, size));
    if (const auto parsed = app::parse_link(link)) {
        fuzz::require(parsed->buffer().find_first_of("\t\r\n") == std::string_view::npos,
                      "a parsed link holds no tab or line break");
    }
    const std::array<std::string, 2> launch{"quillbird-desktop", link};
    app.deep_links().handle_launch(launch);
    return 0;
}
