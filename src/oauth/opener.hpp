// Opening a URL in the system browser, or a local file with its default application.
#pragma once

#include "error/app_error.hpp"

#include <memory>
#include <string>

namespace quillbird::oauth {

// Starts the system's default handler for a URL. Returns once the handler was started; never waits for the page.
class Opener
{
public:
    virtual ~Opener() = default;
    virtual Result<void> open_url(const std::string& url) = 0;

    // Opens a local file with its default application. Openers that cannot open files refuse.
    virtual Result<void> open_path(const std::string& path);
};

// The opener of the operating system the program runs on.
std::unique_ptr<Opener> make_system_opener();

// Opens the URL; any failure becomes the io error "Could not open your browser. Please try again."
// without diagnostic, and nothing is logged.
Result<void> open_in_browser(Opener& opener, const std::string& url);

}  // namespace quillbird::oauth
