/*
 * Percent-encodes an outside value as one URL path segment.
 */
#include "api/path_segment.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace quillbird::api {

std::string path_segment(std::string_view value)
{
    std::string segment = boost::urls::encode(value, boost::urls::unreserved_chars);
    // Dots are unreserved, so encode leaves "." and ".." unchanged; they are rewritten here.
    if (segment == "." || segment == "..") {
        segment = segment == "." ? "%2E" : "%2E%2E";
    }
    return segment;
}

}  // namespace quillbird::api
