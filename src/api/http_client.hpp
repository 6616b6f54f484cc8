// The one HTTP client of the program: libcurl behind a small value API. Every request passes the request
// logger. Requests are blocking calls made on worker threads; a client object is a cheap handle that may be
// copied and used from any thread (copies share the kept-alive connections, DNS answers and TLS sessions).
#pragma once

#include "api/clock.hpp"
#include "api/http_request.hpp"
#include "error/app_error.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::api {

// What has arrived of an answer when its headers are complete.
struct ResponseHead
{
    HttpStatus status = 0;
    std::vector<Header> headers;
    std::optional<std::uint64_t> content_length;  // the exact body length, when the answer declares it

    bool is_success() const { return status >= 200 && status <= 299; }

    // The first header of that name, compared ignoring ASCII case.
    const std::string* header(std::string_view name) const;
};

// Receives a 2xx answer's body chunk by chunk instead of the client collecting it; a non-2xx answer's body
// is always collected. Returning false stops the transfer, and the answer then counts as unreadable.
class BodySink
{
public:
    virtual ~BodySink() = default;

    // Called once when the headers of a 2xx answer have arrived, before any chunk (also for an empty body).
    virtual bool begin(const ResponseHead& head) = 0;
    virtual bool write(std::string_view chunk) = 0;

    // Asked between chunks and, while no byte arrives, about once a second, from the request being sent on: false
    // stops the transfer as a false from `write` does, so a receiver can give up on a stalled body.
    virtual bool go_on() { return true; }
};

struct HttpResponse : ResponseHead
{
    std::string body;                     // empty when a sink took the body
    std::optional<HttpError> body_error;  // the answer came, but its body could not be read in full

    // The body as UTF-8 text with invalid sequences replaced; empty when the body could not be read.
    std::string text() const;
};

// An answer (possibly with an unreadable body), or the reason no answer came.
using HttpOutcome = std::expected<HttpResponse, HttpError>;

class HttpClient
{
public:
    HttpClient();
    explicit HttpClient(std::shared_ptr<const Clock> clock);

    // Sends one request and waits for its outcome. A request that cannot be formed (bad URL, a header
    // with a control character, a scheme other than http or https) is refused before anything is sent.
    // A file of the body that fails while it is sent ends the exchange with `body_read` set, whatever came back.
    HttpOutcome send(HttpRequest request) const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillbird::api
