// The one-shot HTTP endpoint on 127.0.0.1 that receives Google's redirect during a connect. It serves every
// connection that arrives until one request carries a `code` or an `error`, so a browser's favicon request, an idle
// pre-opened connection or a head that never completes does not end the connect.
#pragma once

#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace quillbird::integrations::google {

struct LoopbackCallback
{
    std::string code;
    std::string state;

    bool operator==(const LoopbackCallback&) const = default;
};

// A request that is not Google's redirect: answered and otherwise ignored.
struct NotARedirect
{
    bool malformed = false;  // no request line with a target

    bool operator==(const NotARedirect&) const = default;
};

// Google's redirect with a code, its refusal or a broken redirect (as an error), or something else.
using LoopbackRequest = std::variant<LoopbackCallback, AppError, NotARedirect>;

// Reads the target of the request's first line: `error` present gives "Connection was canceled."; `code` without
// `state` gives "Connection failed. Please try again."; neither `code` nor `error` is not a redirect.
LoopbackRequest parse_loopback_request(std::string_view head);

struct LoopbackLimits
{
    std::size_t head_cap = 8 * 1024;              // a request head longer than this is refused
    std::chrono::milliseconds head_wait{10'000};  // a connection silent or incomplete this long is closed
};

// The number of connections a listener holds at the moment, for a test that watches it forget those that closed.
struct LoopbackWatch
{
    std::atomic<std::size_t> open_connections{0};
};

// Serves the listener (closing it at the end) until a redirect arrives, and answers it with the success page when
// it carries a code and `expected_state`, the failure page otherwise. Requests that are not redirects get 404 (400
// when malformed, 431 over the cap). Results: the callback; "Connection was canceled." for a refused consent;
// "{service} connection failed due to a security error. Please try again." for another state; "Connection failed.
// Please try again." for a redirect without a state or a listener that fails. Holds no thread while it waits;
// ending the wait early (cancellation) closes the listener and every open connection. A connection is forgotten
// once it closes.
boost::asio::awaitable<Result<LoopbackCallback>> run_loopback_server(boost::asio::ip::tcp::acceptor listener,
                                                                     std::string_view service_name,
                                                                     std::string expected_state,
                                                                     LoopbackLimits limits = {},
                                                                     std::shared_ptr<LoopbackWatch> watch = nullptr);

// The pages a browser is shown at the end.
std::string loopback_success_page(std::string_view service_name);
std::string loopback_failure_page(std::string_view service_name);

}  // namespace quillbird::integrations::google
