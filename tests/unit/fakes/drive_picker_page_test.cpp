/*
 * Drives a Drive file pick end to end against SignInSite. The fixture stores Google tokens and
 * opens the picker. When the program asks to open a URL, it fetches that page without running
 * script, reads the href of the link with the given id, appends the state taken from the URL's
 * fragment and passes the result to the picker callback. run_to_end then yields either the picked
 * file or the cancellation error.
 */
#include "fakes/sign_in_site.hpp"
#include "integrations/google/drive/picker.hpp"
#include "integrations/google/token_store.hpp"
#include "oauth/query_param.hpp"
#include "support/fake_app.hpp"
#include "support/run_to_end.hpp"

#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

#include <httplib.h>

#include <regex>
#include <string>

namespace quillbird::fakes {
namespace {

using integrations::google::drive::DrivePickerParams;

// The program, connected to Google Drive and pointed at the stand-in site, and a browser without script that
// follows the picker page's link `link_id` with the state of the URL's fragment appended, as the page's script does.
class PickThroughStandIn
{
public:
    explicit PickThroughStandIn(std::string link_id)
    {
        fake.endpoints.sign_in_base = site.base_url();
        fake.windows.add_window("main");
        // link_id is moved into the lambda so it outlives the constructor argument; the lambda
        // runs when the program opens the picker URL.
        fake.opener.on_open = [this, link_id = std::move(link_id)](const std::string& url) {
            follow(url, link_id);
        };
    }

    Result<DrivePickerParams> pick()
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. The tokens are stored before the picker is opened.
        EXPECT_TRUE(
            integrations::google::store_google_tokens(app, "google_drive_tokens.json", "drive-token", 3600, "refresh")
                .has_value());
        return testing::run_to_end(integrations::google::drive::open_drive_picker(app, fake.drive_picker));
    }

    // The first file has a folder and the second an empty one; the continue link is expected to
    // return the first.
    SignInSite site{{.picker_files = {{"file-1", "Tax form & notes.pdf", "folder-1"}, {"file-2", "Other.pdf", ""}}}};
    testing::FakeApp fake;
    app::AppHandle app = fake.handle();

private:
    void follow(const std::string& url, const std::string& link_id)
    {
        const auto hash = url.find('#');
        ASSERT_NE(hash, std::string::npos);
        // The fragment is reparsed as a query by prefixing "?", so query_param can read its state
        // value.
        const auto state = oauth::query_param("?" + url.substr(hash + 1), "state");
        ASSERT_TRUE(state.has_value());
        httplib::Client browser(site.base_url());
        // Only the path is requested: the base URL prefix is cut from the front and the fragment
        // from the back, since a fragment is not sent to a server.
        const auto page = browser.Get(url.substr(site.base_url().size(), hash - site.base_url().size()));
        ASSERT_TRUE(page && page->status == 200);
        std::smatch found;
        ASSERT_TRUE(std::regex_search(page->body, found, std::regex("id=\"" + link_id + "\" href=\"([^\"]+)\"")));
        // The href comes HTML-escaped, so each "&amp;" is turned back into "&" before the state is
        // appended.
        const std::string link = std::regex_replace(found[1].str(), std::regex("&amp;"), "&") + "&state=" + *state;
        integrations::google::drive::handle_drive_picker_callback(app, boost::urls::parse_uri(link).value());
    }
};

TEST(DrivePickerStandIn, ItsFirstFileComesBackWithItsFolder)
{
    PickThroughStandIn run("continue");
    EXPECT_EQ(run.pick(), (Result<DrivePickerParams>(DrivePickerParams{"file-1", "Tax form & notes.pdf", "folder-1"})));
}

TEST(DrivePickerStandIn, ItsCancelLinkEndsThePick)
{
    PickThroughStandIn run("cancel");
    const auto picked = run.pick();
    ASSERT_FALSE(picked.has_value());
    EXPECT_EQ(picked.error(), AppError::integration_message("Google Drive selection canceled."));
}

}  // namespace
}  // namespace quillbird::fakes
