#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace quillbird::testing {

// One scripted answer of a fake route.
struct Answer
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};  // wait before answering
    bool drop = false;                   // close the connection without any answer
    // Send the headers (announcing the whole body) and only this many body bytes, wait `hold`, then close.
    std::optional<std::size_t> cut_after;
    std::chrono::milliseconds hold{0};
    // Send the body in pieces of this size with this pause between them (0: all at once).
    std::size_t chunk_size = 0;
    std::chrono::milliseconds chunk_interval{0};
    // Runs before each piece after the first, with the body bytes sent so far.
    std::function<void(std::size_t sent)> before_chunk;
    std::function<void()> on_request;  // runs when the request has arrived, before the delay

    static Answer with_status(int status, std::string body = {});
};

struct CapturedPart
{
    std::string name;
    std::string file_name;
    std::string content_type;
    std::string content;
};

struct CapturedRequest
{
    std::string method;
    std::string path;
    std::string target;  // as sent: path and query, or the absolute form a proxy receives
    std::optional<std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::vector<CapturedPart> parts;

    // The first header of that name, compared ignoring ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

// An HTTP server on 127.0.0.1 with an OS-chosen port, answering from per-route scripts and recording every
// request. A route (method and path, without query) answers its scripted answers in turn and repeats the
// last one; a request to a route without a script gets 404. Also sets NO_PROXY for loopback.
class FakeServer
{
public:
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return port_; }

    // "http://127.0.0.1:{port}" followed by the path (and query).
    std::string url(std::string_view path_and_query = "") const;

    void on(const std::string& method, const std::string& path, std::vector<Answer> answers);

    std::vector<CapturedRequest> requests() const;

    // Runs on the server's thread when the head of a request with a body has arrived, before the body is read:
    // a large body is then still being sent, held back by the unread connection.
    void before_body(std::function<void()> hook);

private:
    void handle(CapturedRequest captured, int client_port, httplib::Response& response);
    std::optional<Answer> next_answer(const std::string& method, const std::string& path);
    // Waits, or returns early when the server is stopping.
    void pause(std::chrono::milliseconds length);

    class Listener;
    std::unique_ptr<Listener> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, std::vector<Answer>> scripts_;
    std::map<std::pair<std::string, std::string>, std::size_t> served_;
    std::vector<CapturedRequest> requests_;
    std::function<void()> before_body_;
};

// An address on 127.0.0.1 where nothing listens, so a connection is refused.
std::string refused_url(std::string_view path = "/");

}  // namespace quillbird::testing
