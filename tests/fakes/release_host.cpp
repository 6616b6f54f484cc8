/*
 * Answers release lookups by tag on a loopback port through a single GET route, and counts each
 * lookup the route receives. A tag of "v" followed by at least one character gets a 200 JSON
 * release whose body release_body builds from the tag without its 'v'. Any other tag gets a 404
 * shaped like the real API's error. Impl registers the route before starting the ServingThread, so
 * the handler is in place before the first request can arrive, and ReleaseHost only forwards to
 * Impl.
 */
#include "fakes/release_host.hpp"

#include "fakes/http_answers.hpp"
#include "fakes/serving_thread.hpp"

#include <fmt/format.h>
#include <httplib.h>

#include <atomic>

namespace quillbird::fakes {

namespace {

// Both the route pattern and tags_api_url build on this prefix, so the served path and the
// advertised one always agree.
constexpr std::string_view kTagsPath = "/repos/quillbird/quillbird-desktop/releases/tags";

// Written as release pages are: CRLF line ends, the page's own heading first and the download pointer last.
std::string release_body(const std::string& version)
{
    return fmt::format("## What's New in v{}\r\n"
                       "\r\n"
                       "### Improvements\r\n"
                       "- Forms fill **faster** on large PDFs\r\n"
                       "- Google Drive uploads keep the folder of the original file\r\n"
                       "\r\n"
                       "| Area | Change |\r\n"
                       "| --- | --- |\r\n"
                       "| Fill | Progress shows fields filled |\r\n"
                       "| Sign-in | Sessions renew quietly |\r\n"
                       "\r\n"
                       "- [x] Release notes in the app\r\n"
                       "- [ ] Dark theme\r\n"
                       "\r\n"
                       "Read more on [the blog](https://quillbird.app/blog).\r\n"
                       "\r\n"
                       "See the assets to download this version and install.\r\n",
                       version);
}

}  // namespace

class ReleaseHost::Impl
{
public:
    explicit Impl(const ReleaseHostOptions& options)
    {
        // The capture is a single path segment. A tag containing a slash matches no route, so
        // httplib answers it without calling release, and lookups does not count it.
        server_.Get(fmt::format("{}/([^/]+)", kTagsPath),
                    [this](const httplib::Request& request, httplib::Response& response) {
                        release(request.matches[1].str(), response);
                    });
        serving_.start(server_, options.port);
    }

    int port() const { return serving_.port(); }

    int lookups() const { return lookups_; }

private:
    void release(const std::string& tag, httplib::Response& response)
    {
        // Incremented before the tag is checked, so lookups that end in 404 are counted too.
        ++lookups_;
        // A lone "v" is refused, so release_body never gets an empty version. "v1.2.0" is found
        // with version "1.2.0", while "1.2.0" and "v" both get 404.
        if (!tag.starts_with('v') || tag.size() == 1) {
            answer_json(response,
                        404,
                        {{"message", "Not Found"},
                         {"documentation_url", "https://docs.github.com/rest/releases/releases"},
                         {"status", "404"}});
            return;
        }
        // The url field carries the port actually bound, so it points back at this host even when
        // the system picked the port.
        answer_json(response,
                    200,
                    {{"url", fmt::format("http://127.0.0.1:{}{}/{}", port(), kTagsPath, tag)},
                     {"id", 1},
                     {"tag_name", tag},
                     {"name", tag},
                     {"draft", false},
                     {"prerelease", false},
                     {"published_at", "2026-01-15T09:30:00Z"},
                     {"body", release_body(tag.substr(1))}});
    }

    httplib::Server server_;
    // Atomic because the handler increments it on the serving thread while tests read it from
    // their own thread.
    std::atomic<int> lookups_{0};
    ServingThread serving_;  // last: stops serving before the state above goes
};

ReleaseHost::ReleaseHost(ReleaseHostOptions options)
    : impl_(std::make_unique<Impl>(options))
{}

ReleaseHost::~ReleaseHost() = default;

std::string ReleaseHost::base_url() const
{
    return fmt::format("http://127.0.0.1:{}", impl_->port());
}

std::string ReleaseHost::tags_api_url() const
{
    return base_url() + std::string(kTagsPath);
}

int ReleaseHost::lookups() const
{
    return impl_->lookups();
}

}  // namespace quillbird::fakes
