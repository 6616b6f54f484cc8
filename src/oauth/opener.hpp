// Opening a URL in the system browser, or a local file with its default application.
#pragma once

#include "error/app_error.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quillbird::oauth {

// The one report of an opening: the handler took the request, or why not. Called exactly once, from any thread,
// possibly before the opening call returns.
using OpenReport = std::function<void(Result<void>)>;

// Starts the system's default handler for a URL and reports whether it took it; never waits for the page, and
// never holds the calling thread while it watches the handler.
class Opener
{
public:
    virtual ~Opener() = default;
    virtual void open_url(const std::string& url, OpenReport report) = 0;

    // Opens a local file with its default application. Openers that cannot open files refuse.
    virtual void open_path(const std::string& path, OpenReport report);
};

// The opener of the operating system the program runs on.
std::unique_ptr<Opener> make_system_opener();

// Opens the URL; any failure is reported as the io error "Could not open your browser. Please try again."
// without diagnostic, and nothing is logged.
void open_in_browser(Opener& opener, const std::string& url, OpenReport report);

}  // namespace quillbird::oauth
