/*
 * By default, open_path refuses every file. open_in_browser replaces any failure from the opener
 * with one message for the user and passes success through unchanged.
 */
#include "oauth/opener.hpp"

namespace quillbird::oauth {

void Opener::open_path(const std::string&, OpenReport report)
{
    report(fail(AppError::io_message("opening files is not supported here")));
}

void open_in_browser(Opener& opener, const std::string& url, OpenReport report)
{
    opener.open_url(url, [report = std::move(report)](Result<void> opened) {
        if (!opened) {
            report(fail(AppError::io_message("Could not open your browser. Please try again.")));
            return;
        }
        report({});
    });
}

}  // namespace quillbird::oauth
