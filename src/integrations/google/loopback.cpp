/*
 * Runs a tiny HTTP endpoint on an accepted listener until the OAuth redirect arrives. One shared
 * Session is held by run_loopback_server, accept_all and every serve coroutine. It carries the
 * acceptor, the open sockets, the single outcome and a timer used as a wake-up. accept_all hands
 * each socket to serve, which reads a capped, time-limited head, parses its first line and writes
 * one response. The first redirect closes the acceptor, answers the browser, then calls finish.
 * finish cancels the timer that run_loopback_server waits on, and that coroutine's CloseOnExit
 * then closes the acceptor and every socket still open.
 */
#include "integrations/google/loopback.hpp"

#include "integrations/google/service.hpp"
#include "oauth/query_param.hpp"
#include "text/ascii.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillbird::integrations::google {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Completion token that returns the error code inside a tuple instead of throwing, so aborted
// accepts, reads and timer waits are handled as values.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view kConsentRefused = "Connection was canceled.";
// Formatted with fmt::runtime because it is a plain string_view; the one placeholder takes the
// service name.
constexpr std::string_view kSecurityError = "{} connection failed due to a security error. Please try again.";

// Three placeholders in order: heading colour, heading, paragraph text. The inline CSS has no
// braces, so runtime formatting sees only these.
constexpr std::string_view kPage = "<!DOCTYPE html>\n"
                                   "<html>\n"
                                   "<head><title>Quillbird</title></head>\n"
                                   "<body style=\"font-family: system-ui, sans-serif; display: flex; "
                                   "justify-content: center; align-items: center; min-height: 100vh; margin: 0; "
                                   "background: #fafafa;\">\n"
                                   "  <div style=\"text-align: center;\">\n"
                                   "    <h2 style=\"color: {};\">{}</h2>\n"
                                   "    <p style=\"color: #666;\">{}</p>\n"
                                   "  </div>\n"
                                   "</body>\n"
                                   "</html>";

// Cuts at the first '\n' (or keeps the whole text if there is none) and drops one trailing '\r'.
// For example, "GET /?code=a HTTP/1.1\r\nHost: x" gives "GET /?code=a HTTP/1.1".
std::string_view first_line(std::string_view text)
{
    auto line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// Content-Length is the page's byte count, not its character count. "Connection: close" matches
// the one-request-per-connection handling in serve.
std::string page_response(std::string_view status, const std::string& page)
{
    return fmt::format("HTTP/1.1 {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
                       "Connection: close\r\n\r\n{}",
                       status,
                       page.size(),
                       page);
}

std::string empty_response(std::string_view status)
{
    return fmt::format("HTTP/1.1 {}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", status);
}

using Outcome = Result<LoopbackCallback>;

// One listener's connections and, once a redirect came, its outcome. Touched only from the strand the connect
// runs on.
struct Session
{
    using Connections = std::list<std::weak_ptr<tcp::socket>>;

    // The timer starts at time_point::max, so a wait on it never expires on its own and ends only
    // when finish cancels it.
    Session(tcp::acceptor listener,
            std::string_view name,
            std::string state,
            LoopbackLimits bounds,
            std::shared_ptr<LoopbackWatch> watcher)
        : acceptor(std::move(listener))
        , ended(acceptor.get_executor(), asio::steady_timer::time_point::max())
        , service_name(name)
        , expected_state(std::move(state))
        , limits(bounds)
        , watch(std::move(watcher))
    {}

    // Stores a weak_ptr, so the list never keeps a socket alive; the serve coroutine owns it. The
    // returned list iterator stays valid while other entries are added or erased, so serve can
    // later erase exactly its own entry.
    Connections::iterator keep(const std::shared_ptr<tcp::socket>& socket)
    {
        connections.push_back(socket);
        report();
        return std::prev(connections.end());
    }

    void forget(Connections::iterator connection)
    {
        connections.erase(connection);
        report();
    }

    // Publishes the current list size to the optional watcher's atomic counter after every insert
    // and erase.
    void report() const
    {
        if (watch) {
            watch->open_connections = connections.size();
        }
    }

    // Only the first outcome is kept. Cancelling `ended` wakes the waiting run_loopback_server;
    // later calls are no-ops.
    void finish(Outcome result)
    {
        if (!outcome) {
            outcome = std::move(result);
            ended.cancel();
        }
    }

    // Errors are ignored because the acceptor or sockets may already be closed. Sockets whose
    // serve coroutine has already ended fail lock() and are skipped.
    void close_all()
    {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        for (const auto& connection : connections) {
            if (const auto socket = connection.lock()) {
                socket->close(ignored);
            }
        }
    }

    tcp::acceptor acceptor;
    asio::steady_timer ended;  // woken when the outcome is set
    std::string service_name;
    std::string expected_state;
    LoopbackLimits limits;
    bool decided = false;  // a redirect was taken; later ones are not
    std::optional<Outcome> outcome;
    Connections connections;  // those still served, so the end of the listener can close them
    std::shared_ptr<LoopbackWatch> watch;
};

// Destroyed with run_loopback_server's frame, whether it returned or was cancelled by the caller's
// race, so the listener and open connections are always closed.
struct CloseOnExit
{
    std::shared_ptr<Session> session;

    ~CloseOnExit() { session->close_all(); }
};

enum class HeadStatus
{
    Complete,
    TooLarge,
    Closed,
};

struct Head
{
    HeadStatus status;
    std::string text;
};

// A blank line ends the head. A bare "\n\n" is accepted as well as "\r\n\r\n".
bool head_complete(std::string_view bytes)
{
    return bytes.find("\r\n\r\n") != std::string_view::npos || bytes.find("\n\n") != std::string_view::npos;
}

// Keeps appending reads but tests only the first `cap` bytes. With cap 8192, a head whose blank
// line falls at byte 500 is Complete even if 9000 bytes arrived, and the text is cut to 8192.
// Without a blank line, reaching the cap gives TooLarge. The error is checked last, so bytes that
// arrive alongside end-of-stream still count.
asio::awaitable<Head> read_head(tcp::socket& socket, std::size_t cap)
{
    std::string received;
    std::array<char, 2048> chunk{};
    while (true) {
        const auto [error, count] = co_await socket.async_read_some(asio::buffer(chunk), kNoThrow);
        received.append(chunk.data(), count);
        const std::string_view within_cap = std::string_view(received).substr(0, cap);
        if (head_complete(within_cap)) {
            co_return Head{HeadStatus::Complete, std::string(within_cap)};
        }
        if (received.size() >= cap) {
            co_return Head{HeadStatus::TooLarge, {}};
        }
        if (error) {
            co_return Head{HeadStatus::Closed, {}};
        }
    }
}

struct Reply
{
    std::string text;
    std::optional<Outcome> outcome;  // set for a redirect, which ends the listener
};

Reply reply_to(const LoopbackRequest& request, const Session& session)
{
    // Not a redirect: an empty 400 if the request line was malformed, otherwise 404, and the
    // listener keeps running.
    if (const auto* other = std::get_if<NotARedirect>(&request)) {
        return {empty_response(other->malformed ? "400 Bad Request" : "404 Not Found"), std::nullopt};
    }
    // Built once and shared by both failing branches below: an error redirect and a state
    // mismatch.
    const std::string failure = page_response("400 Bad Request", loopback_failure_page(session.service_name));
    if (const auto* error = std::get_if<AppError>(&request)) {
        return {failure, fail(*error)};
    }
    const auto& callback = std::get<LoopbackCallback>(request);
    // Checked before answering, so a forged redirect never shows the success page.
    if (callback.state != session.expected_state) {
        return {failure,
                fail(AppError::integration_message(fmt::format(fmt::runtime(kSecurityError), session.service_name)))};
    }
    return {page_response("200 OK", loopback_success_page(session.service_name)), callback};
}

// Drops the connection from the session's list when its serving ends, however it ends.
struct ForgetOnExit
{
    // Serve keeps the session alive through its shared_ptr parameter, so this reference is still
    // valid when the destructor runs.
    Session& session;
    Session::Connections::iterator connection;

    ~ForgetOnExit() { session.forget(connection); }
};

// Answers exactly one request per connection, then lets the socket close when the frame ends.
asio::awaitable<void> serve(std::shared_ptr<Session> session,
                            std::shared_ptr<tcp::socket> socket,
                            Session::Connections::iterator kept)
{
    using namespace asio::experimental::awaitable_operators;
    const ForgetOnExit forget{*session, kept};
    // The head must complete within `head_wait` (10 s by default). The `||` race cancels whichever
    // of the read and the timer loses.
    asio::steady_timer patience(socket->get_executor(), session->limits.head_wait);
    // Named, as g++ 12 may destroy a temporary inside a co_await expression twice.
    auto reading = read_head(*socket, session->limits.head_cap);
    auto waiting = patience.async_wait(kNoThrow);
    const auto read = co_await (std::move(reading) || std::move(waiting));
    // Index 1 means the timer won. Closed means the peer went away before a full head. Both end
    // silently without a response.
    if (read.index() != 0 || std::get<0>(read).status == HeadStatus::Closed) {
        co_return;  // the socket closes with this frame
    }
    const Head& head = std::get<0>(read);
    // Preset for the TooLarge case; a complete head replaces it with the parsed reply.
    Reply reply{empty_response("431 Request Header Fields Too Large"), std::nullopt};
    if (head.status == HeadStatus::Complete) {
        reply = reply_to(parse_loopback_request(head.text), *session);
    }
    // Only the first redirect counts. A second one, arriving while the first is still being
    // answered, gets a plain 404. Closing the acceptor here stops new connections, and accept_all
    // then sees operation_aborted.
    if (reply.outcome) {
        if (session->decided) {
            reply = Reply{empty_response("404 Not Found"), std::nullopt};
        } else {
            session->decided = true;
            boost::system::error_code ignored;
            session->acceptor.close(ignored);
        }
    }
    // The write result is ignored. Shutting down the send side tells the browser the response is
    // complete.
    co_await asio::async_write(*socket, asio::buffer(reply.text), kNoThrow);
    boost::system::error_code ignored;
    socket->shutdown(tcp::socket::shutdown_send, ignored);
    // Finished only after the page is written. Finishing wakes run_loopback_server, whose
    // CloseOnExit would otherwise close this socket before the browser got its page.
    if (reply.outcome) {
        session->finish(std::move(*reply.outcome));
    }
}

// Each accepted socket is wrapped in a shared_ptr, registered in the session, and served in its
// own detached coroutine on the acceptor's executor. Every coroutine holds the session through its
// shared_ptr.
asio::awaitable<void> accept_all(std::shared_ptr<Session> session)
{
    while (true) {
        auto [error, socket] = co_await session->acceptor.async_accept(kNoThrow);
        if (error) {
            // Closing the listener (a redirect came, or the wait ended) is no failure.
            if (error != asio::error::operation_aborted) {
                // Any other accept error ends the whole wait with a connection failure.
                session->finish(fail(AppError::integration_message(std::string(kConnectionFailed))));
            }
            co_return;
        }
        auto connection = std::make_shared<tcp::socket>(std::move(socket));
        const auto kept = session->keep(connection);
        asio::co_spawn(session->acceptor.get_executor(), serve(session, std::move(connection), kept), asio::detached);
    }
}

std::string page(std::string_view color, std::string_view heading, const std::string& text)
{
    return fmt::format(fmt::runtime(kPage), color, heading, text);
}

}  // namespace

// The target is the second space-separated token. For example, "GET /?code=abc&state=xyz HTTP/1.1"
// gives "/?code=abc&state=xyz". `error` is tested before `code`, so a target carrying both counts
// as a refusal.
LoopbackRequest parse_loopback_request(std::string_view head)
{
    const auto tokens = text::split_at_ascii_spaces(first_line(head));
    // Covers an empty head or a line with only a method.
    if (tokens.size() < 2) {
        return NotARedirect{.malformed = true};
    }
    const std::string_view target = tokens[1];
    if (oauth::query_param(target, "error")) {
        return AppError::integration_message(std::string(kConsentRefused));
    }
    auto code = oauth::query_param(target, "code");
    if (!code) {
        return NotARedirect{};
    }
    // A code without a state is treated as a broken redirect rather than ignored.
    auto state = oauth::query_param(target, "state");
    if (!state) {
        return AppError::integration_message(std::string(kConnectionFailed));
    }
    return LoopbackCallback{.code = std::move(*code), .state = std::move(*state)};
}

std::string loopback_success_page(std::string_view service_name)
{
    return page("#22c55e",
                "Connected!",
                fmt::format("{} is now connected to Quillbird. You can close this tab.", service_name));
}

std::string loopback_failure_page(std::string_view service_name)
{
    return page("#ef4444",
                "Connection failed",
                fmt::format("Could not connect {}. Please try again from the app.", service_name));
}

// Spawns accept_all and suspends on the session timer until finish cancels it.
asio::awaitable<Result<LoopbackCallback>> run_loopback_server(tcp::acceptor listener,
                                                              std::string_view service_name,
                                                              std::string expected_state,
                                                              LoopbackLimits limits,
                                                              std::shared_ptr<LoopbackWatch> watch)
{
    const auto session = std::make_shared<Session>(
        std::move(listener), service_name, std::move(expected_state), limits, std::move(watch));
    const CloseOnExit closer{session};
    asio::co_spawn(session->acceptor.get_executor(), accept_all(session), asio::detached);
    // Checked first because cancelling a timer only wakes waits already pending. A wait started
    // after finish would never end.
    if (!session->outcome) {
        co_await session->ended.async_wait(kNoThrow);
    }
    if (session->outcome) {
        co_return std::move(*session->outcome);
    }
    // Reached only if the wait ended without an outcome being set.
    co_return fail(AppError::integration_message(std::string(kConnectionFailed)));
}

}  // namespace quillbird::integrations::google
