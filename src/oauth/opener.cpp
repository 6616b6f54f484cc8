#include "oauth/opener.hpp"

namespace quillbird::oauth {

Result<void> Opener::open_path(const std::string&)
{
    return fail(AppError::io_message("opening files is not supported here"));
}

Result<void> open_in_browser(Opener& opener, const std::string& url)
{
    if (!opener.open_url(url)) {
        return fail(AppError::io_message("Could not open your browser. Please try again."));
    }
    return {};
}

}  // namespace quillbird::oauth
