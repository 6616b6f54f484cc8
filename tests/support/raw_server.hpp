// A TCP server on 127.0.0.1 that writes whatever bytes a test gives it: answers no HTTP library would send
// (folded headers, a kept-alive connection closed after a request was read) reach the client as they are.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillbird::testing {

// Requests to the loopback fakes never go through a proxy from the environment.
void bypass_proxies_for_loopback();

struct RawRequest
{
    std::string method;
    std::string target;
    std::string head;  // the request line and the headers, up to the blank line
    std::string body;  // as long as its Content-Length says
};

// One accepted connection, read and written by the server's handler.
class RawConnection
{
public:
    explicit RawConnection(int fd)
        : fd_(fd)
    {}

    // The next whole request (head, then the body its Content-Length announces); nothing once the peer has closed.
    std::optional<RawRequest> read_request();
    void send(std::string_view bytes) const;
    // Returns when the peer closes the connection or the server stops.
    void wait_for_close() const;

private:
    bool fill();

    int fd_;
    std::string buffer_;
};

// Accepts connections on an OS-chosen port and runs the handler for each on a thread of its own; the connection
// closes when the handler returns. Stopping shuts every open connection down, so a waiting handler returns.
class RawServer
{
public:
    using Handler = std::function<void(RawConnection&)>;

    explicit RawServer(Handler handler);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }

    // "http://127.0.0.1:{port}" followed by the path.
    std::string url(std::string_view path = "/") const;

private:
    void accept_loop();

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    bool stopping_ = false;
    std::condition_variable connection_ended_;
    std::set<int> open_;
    std::thread acceptor_;
};

// The requests a server took, from any of its connection threads.
class ReceivedRequests
{
public:
    // How many came, this one included.
    std::size_t add(RawRequest request);
    std::vector<RawRequest> all() const;
    // How many came with this method.
    std::size_t count(std::string_view method) const;

private:
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
};

// A kept-alive connection that breaks before the answer: the first request is answered on a connection left open,
// the second is read whole and its connection closed without an answer, and any later request (a second send of
// the one that got no answer) is answered with `later_answer`.
class BreaksAfterFirstAnswer
{
public:
    explicit BreaksAfterFirstAnswer(std::string later_answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");

    std::string url(std::string_view path = "/") const { return server_.url(path); }

    std::vector<RawRequest> requests() const { return received_.all(); }

    std::size_t count(std::string_view method) const { return received_.count(method); }

private:
    void serve(RawConnection& connection);

    std::string later_answer_;
    ReceivedRequests received_;
    RawServer server_;  // last: stops before what its handler uses goes
};

// A server whose idle time-out ends just as a request comes on a kept-alive connection: the first request on each
// connection gets the answer `answer_for` gives it on a connection left open, the next one on it is read whole and
// the connection closed without an answer.
class DropsReusedConnections
{
public:
    using Answers = std::function<std::string(const RawRequest&)>;

    explicit DropsReusedConnections(Answers answer_for);

    std::string url(std::string_view path = "/") const { return server_.url(path); }

    std::vector<RawRequest> requests() const { return received_.all(); }

private:
    void serve(RawConnection& connection);

    Answers answer_for_;
    ReceivedRequests received_;
    RawServer server_;  // last: stops before what its handler uses goes
};

}  // namespace quillbird::testing
