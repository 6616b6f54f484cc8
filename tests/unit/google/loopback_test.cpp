/*
 * Tests the loopback redirect listener in three ways. It checks how parse_loopback_request sorts a
 * request head, using a table of heads. It checks the success and failure pages. It also runs
 * run_loopback_server on a thread of its own through ServedListener. RawClient sockets then drive
 * the listener: a redirect with the expected state ends it with a success page, and a failing
 * redirect ends it with a 400 and the failure page. Other requests are answered while the listener
 * goes on. LoopbackWatch counts the open connections, and a head that never completes is closed
 * after head_wait.
 */
#include "integrations/google/loopback.hpp"

#include "raw_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace quillbird::integrations::google {
namespace {

using namespace std::chrono_literals;

// The user-facing messages the parser and the server give for a failed, refused or wrong-state
// redirect.
constexpr auto kFailed = "Connection failed. Please try again.";
constexpr auto kRefused = "Connection was canceled.";
constexpr auto kSecurity = "Google Drive connection failed due to a security error. Please try again.";

// Wraps a message as an integration AppError, so a table row can hold an expected error as its
// LoopbackRequest.
AppError integration(const char* message)
{
    return AppError::integration_message(message);
}

TEST(ParseLoopbackRequest, ReadsTheFirstLinesTarget)
{
    struct Row
    {
        const char* name;
        std::string head;
        LoopbackRequest expected;
    };

    // Rows by outcome. Any error key, even an empty one, means refusal, and it wins over a code. A
    // code without a state is a failure. No code and no error (favicon, state alone) is not a
    // redirect. A first line with fewer than two tokens, or an empty one, is malformed.
    const std::vector<Row> rows{
        {"percent-decoded code",
         "GET /?code=4%2F0Ab&scope=openid&state=abc HTTP/1.1\r\n\r\n",
         LoopbackCallback{"4/0Ab", "abc"}},
        {"empty values", "GET /?code=&state= HTTP/1.1\r\n", LoopbackCallback{"", ""}},
        {"any method, two tokens", "post /?code=a&state=b", LoopbackCallback{"a", "b"}},
        {"no leading slash", "GET ?code=a&state=b HTTP/1.1\n", LoopbackCallback{"a", "b"}},
        {"plus is a space", "GET /?code=a+b&state=s HTTP/1.1\r\n", LoopbackCallback{"a b", "s"}},
        {"refused consent", "GET /?error=access_denied&state=abc HTTP/1.1\r\n", integration(kRefused)},
        {"error wins over code", "GET /?code=a&error=&state=b HTTP/1.1\r\n", integration(kRefused)},
        {"code without state", "GET /?code=x HTTP/1.1\r\n", integration(kFailed)},
        {"favicon", "GET /favicon.ico HTTP/1.1\r\n", NotARedirect{}},
        {"state alone", "GET /?state=abc HTTP/1.1\r\n", NotARedirect{}},
        {"one token", "GET\r\n", NotARedirect{.malformed = true}},
        {"empty first line", "\nGET /?code=a&state=b HTTP/1.1\n", NotARedirect{.malformed = true}},
        {"nothing", "", NotARedirect{.malformed = true}},
    };
    for (const auto& row : rows) {
        // Names the failing row, since every row shares one expectation.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parse_loopback_request(row.head), row.expected);
    }
}

TEST(LoopbackPages, NameTheServiceInTenLines)
{
    const std::string success = loopback_success_page("Google Drive");
    // Nine newlines means ten lines, because the page ends on "</html>" with no newline after it.
    EXPECT_EQ(std::count(success.begin(), success.end(), '\n'), 9);
    EXPECT_TRUE(success.starts_with("<!DOCTYPE html>\n<html>\n<head><title>Quillbird</title></head>\n<body style="));
    EXPECT_NE(success.find("    <h2 style=\"color: #22c55e;\">Connected!</h2>\n"
                           "    <p style=\"color: #666;\">Google Drive is now connected to Quillbird. You can close "
                           "this tab.</p>\n  </div>\n</body>\n</html>"),
              std::string::npos);
    EXPECT_TRUE(success.ends_with("</html>"));
    const std::string failure = loopback_failure_page("Google Drive");
    EXPECT_NE(failure.find("    <h2 style=\"color: #ef4444;\">Connection failed</h2>\n"
                           "    <p style=\"color: #666;\">Could not connect Google Drive. Please try again from the "
                           "app.</p>"),
              std::string::npos);
}

// A listener served on a thread of its own, expecting the state "good-state".
class ServedListener
{
public:
    // Binding port 0 lets the system pick a free port. It is read back into port before serving
    // starts, so clients can connect at once.
    explicit ServedListener(LoopbackLimits limits = {.head_cap = 8 * 1024, .head_wait = 60s},
                            std::shared_ptr<LoopbackWatch> watch = nullptr)
    {
        boost::asio::ip::tcp::acceptor acceptor(context_, {boost::asio::ip::address_v4::loopback(), 0});
        port = acceptor.local_endpoint().port();
        // With use_future, outcome_ gets the server coroutine's result when that coroutine
        // finishes.
        outcome_ = boost::asio::co_spawn(
            context_,
            run_loopback_server(std::move(acceptor), "Google Drive", "good-state", limits, std::move(watch)),
            boost::asio::use_future);
        // The runner thread runs the context; outcome() joins it once the server has ended.
        runner_ = std::thread([this] { context_.run(); });
    }

    Result<LoopbackCallback> outcome()
    {
        // Blocks until the server coroutine ends, then joins the runner, so the listener is fully
        // closed when this returns.
        auto result = outcome_.get();
        runner_.join();
        return result;
    }

    ~ServedListener()
    {
        // If outcome() was never called, for example after a failed assertion, the context is
        // stopped so run() returns. A joinable std::thread that is destroyed would otherwise
        // terminate the program.
        if (runner_.joinable()) {
            context_.stop();
            runner_.join();
        }
    }

    unsigned short port = 0;

private:
    // context_ is declared before runner_ and outlives it. The destructor body stops and joins
    // before any member is destroyed.
    boost::asio::io_context context_;
    std::future<Result<LoopbackCallback>> outcome_;
    std::thread runner_;
};

TEST(LoopbackServer, ARedirectWithTheStateGetsTheSuccessPageAndEndsTheListener)
{
    ServedListener listener;
    const std::string answer = RawClient(listener.port).get("/?code=4%2F0Ab&scope=openid&state=good-state");

    EXPECT_EQ(listener.outcome(), (Result<LoopbackCallback>(LoopbackCallback{"4/0Ab", "good-state"})));
    const std::string page = loopback_success_page("Google Drive");
    EXPECT_EQ(answer,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                  + std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    // A successful redirect closes the acceptor, so a new connection is refused and the RawClient
    // constructor throws.
    EXPECT_THROW(RawClient{listener.port}, boost::system::system_error);  // the listener is closed
}

TEST(LoopbackServer, RedirectsThatFailShowTheFailurePage)
{
    struct Row
    {
        const char* name;
        const char* target;
        const char* error;
    };

    // Each row needs a fresh listener, because a failing redirect also ends the listener, with the
    // error as its outcome.
    for (const Row& row : {Row{"refused consent", "/?error=access_denied&state=good-state", kRefused},
                           Row{"another state", "/?code=c&state=forged", kSecurity},
                           Row{"no state", "/?code=c", kFailed}}) {
        SCOPED_TRACE(row.name);
        ServedListener listener;
        const std::string answer = RawClient(listener.port).get(row.target);
        EXPECT_EQ(listener.outcome(), Result<LoopbackCallback>(std::unexpected(integration(row.error))));
        EXPECT_EQ(status_line(answer), "HTTP/1.1 400 Bad Request");
        EXPECT_TRUE(answer.ends_with(loopback_failure_page("Google Drive")));
    }
}

TEST(LoopbackServer, RequestsThatAreNotRedirectsAreAnsweredAndTheListenerGoesOn)
{
    // A 256-byte head cap, so the 300-character target below overflows it.
    ServedListener listener({.head_cap = 256, .head_wait = 60s});
    const auto port = listener.port;
    // idle and partial stay open while later clients are served, which shows that a stalled
    // connection does not hold up the others.
    RawClient idle(port);  // a browser's pre-opened connection that never sends
    RawClient partial(port);
    partial.send("GET /?code=early&sta");

    EXPECT_EQ(status_line(RawClient(port).get("/favicon.ico")), "HTTP/1.1 404 Not Found");
    RawClient malformed(port);
    // An empty first line is malformed, so the answer is 400.
    malformed.send("\r\n\r\n");
    EXPECT_EQ(status_line(malformed.read_to_end()), "HTTP/1.1 400 Bad Request");
    RawClient oversized(port);
    // "GET /?code=" plus 300 bytes is 311 bytes with no end of head, which is past the 256-byte
    // cap, so the answer is 431.
    oversized.send("GET /?code=" + std::string(300, 'a'));
    EXPECT_EQ(status_line(oversized.read_to_end()), "HTTP/1.1 431 Request Header Fields Too Large");

    // A good redirect arriving after all the others still ends the listener with its code.
    EXPECT_EQ(status_line(RawClient(port).get("/?code=late&state=good-state")), "HTTP/1.1 200 OK");
    EXPECT_EQ(listener.outcome(), (Result<LoopbackCallback>(LoopbackCallback{"late", "good-state"})));
    // The end of the listener closes the connections still open, unanswered.
    EXPECT_EQ(idle.read_to_end(), "");
    EXPECT_EQ(partial.read_to_end(), "");
}

// True once the watched count is `expected`; false when it is not within a time that only catches a hang.
bool open_connections_become(const LoopbackWatch& watch, std::size_t expected)
{
    // Polls every 5 ms and gives up after 30 s.
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (watch.open_connections != expected) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(LoopbackServer, ForgetsEachConnectionOnceItCloses)
{
    const auto watch = std::make_shared<LoopbackWatch>();
    ServedListener listener({.head_cap = 8 * 1024, .head_wait = 60s}, watch);
    RawClient idle(listener.port);
    // 300 short-lived connections. Half are ended with reset() and half by the client's
    // destruction at the end of each pass, so both kinds of ending must drop from the count.
    for (int i = 0; i < 300; ++i) {
        RawClient connection(listener.port);
        if (i % 2 == 0) {
            connection.reset();
        }
    }
    // Connections are accepted in the order they came, so all of the above have been taken once this is answered.
    EXPECT_EQ(status_line(RawClient(listener.port).get("/favicon.ico")), "HTTP/1.1 404 Not Found");

    // Only idle should still count, because the favicon client has finished.
    EXPECT_TRUE(open_connections_become(*watch, 1)) << watch->open_connections << " held, the idle one is open";
    idle.reset();
    EXPECT_TRUE(open_connections_become(*watch, 0)) << watch->open_connections << " held, all have closed";
}

TEST(LoopbackServer, AHeadThatStaysIncompleteIsClosedUnanswered)
{
    // A 20 ms head wait. The head sent below has no blank line, so it never completes and the
    // connection is closed with no bytes sent.
    ServedListener listener({.head_cap = 8 * 1024, .head_wait = 20ms});
    RawClient stalled(listener.port);
    stalled.send("GET /?code=x&state=good-state HTTP/1.1\r\nHost: 127");

    EXPECT_EQ(stalled.read_to_end(), "");
}

}  // namespace
}  // namespace quillbird::integrations::google
