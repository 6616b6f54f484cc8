#include "support/fake_server.hpp"

#include "support/raw_server.hpp"
#include "text/ascii.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace quillbird::testing {
namespace {

int port_of(const sockaddr_in& address)
{
    return ntohs(address.sin_port);
}

// cpp-httplib has no way to close a connection from a handler without answering, so find the accepted
// socket of this client by its ports and shut it down; the client then sees the connection end unanswered.
void shut_down_connection(int server_port, int client_port)
{
    // The test client and the server live in one process, so the accepted socket is among this
    // process's descriptors; only 0 to 4095 are tried, and when none matches nothing is shut down.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t length = sizeof(local);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) {
            continue;
        }
        length = sizeof(peer);
        // getpeername fails on the listening socket and on unconnected ones, so only connected
        // sockets reach the port test.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
            continue;
        }
        // The client's own socket has the same two ports the other way round (local is the client
        // port), so this order picks only the server's accepted end.
        if (port_of(local) == server_port && port_of(peer) == client_port) {
            shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

CapturedRequest capture_head(const httplib::Request& request)
{
    CapturedRequest captured;
    captured.method = request.method;
    captured.path = request.path;
    captured.target = request.target;
    // Everything after the first '?' is the query: "/a?x=1" gives "x=1", "/a?" gives an empty but
    // present query, and no '?' leaves it unset.
    if (const auto question = request.target.find('?'); question != std::string::npos) {
        captured.query = request.target.substr(question + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
            continue;  // added by cpp-httplib, not sent by the client
        }
        captured.headers.emplace_back(name, value);
    }
    return captured;
}

void read_body(const httplib::Request& request, const httplib::ContentReader& reader, CapturedRequest& captured)
{
    if (request.is_multipart_form_data()) {
        // The header callback opens a new part and the content callback appends to the newest one,
        // so content lands in the part whose header came just before it.
        reader(
            [&](const httplib::MultipartFormData& part) {
                captured.parts.push_back(CapturedPart{part.name, part.filename, part.content_type, {}});
                return true;
            },
            [&](const char* data, std::size_t length) {
                captured.parts.back().content.append(data, length);
                return true;
            });
        return;
    }
    reader([&](const char* data, std::size_t length) {
        captured.body.append(data, length);
        return true;
    });
}

}  // namespace

// cpp-httplib listens with a backlog of 5; more simultaneous connects would wait a second for a SYN resend.
class FakeServer::Listener : public httplib::Server
{
public:
    // svr_sock_ is the base server's bound socket; calling listen again on it widens its backlog.
    void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }
};

Answer Answer::with_status(int status, std::string body)
{
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

std::optional<std::string> CapturedRequest::header(std::string_view name) const
{
    const auto found = std::find_if(
        headers.begin(), headers.end(), [name](const auto& header) { return text::iequals_ascii(header.first, name); });
    return found == headers.end() ? std::nullopt : std::optional<std::string>(found->second);
}

FakeServer::FakeServer()
    : server_(std::make_unique<Listener>())
{
    bypass_proxies_for_loopback();

    // One request per connection, so stopping never waits on an idle kept-alive connection.
    server_->set_keep_alive_max_count(1);
    const auto plain = [this](const httplib::Request& request, httplib::Response& response) {
        handle(capture_head(request), request.remote_port, response);
    };
    const auto with_body =
        [this](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
            CapturedRequest captured = capture_head(request);
            // The hook is copied under the lock and run outside it, because handle and before_body
            // take the same non-recursive mutex.
            std::function<void()> hook;
            {
                std::lock_guard lock(mutex_);
                hook = before_body_;
            }
            if (hook) {
                hook();
            }
            read_body(request, reader, captured);
            handle(std::move(captured), request.remote_port, response);
        };
    // ".*" sends every path to handle; a path without a script gets its 404 there.
    server_->Get(".*", plain);
    server_->Delete(".*", plain);
    server_->Post(".*", with_body);
    server_->Put(".*", with_body);
    server_->Patch(".*", with_body);

    port_ = server_->bind_to_any_port("127.0.0.1");
    // A result of zero or less from bind_to_any_port means no port was bound.
    if (port_ <= 0) {
        throw std::runtime_error("the fake server could not bind a port");
    }
    server_->widen_backlog();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that is already running; a fake destroyed at once would hang otherwise.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeServer::~FakeServer()
{
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the lock and pause's wait checks it as its predicate, so a pause
        // that begins after the notify still sees it and returns at once.
        stopping_ = true;
    }
    stopping_changed_.notify_all();
    // Waking the pauses first lets handler threads finish, so stop and join do not wait out
    // scripted delays.
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string FakeServer::url(std::string_view path_and_query) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path_and_query);
}

void FakeServer::on(const std::string& method, const std::string& path, std::vector<Answer> answers)
{
    std::lock_guard lock(mutex_);
    // Scripting a route again resets its count, so it starts over from its first answer.
    scripts_[{method, path}] = std::move(answers);
    served_[{method, path}] = 0;
}

std::vector<CapturedRequest> FakeServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeServer::before_body(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    before_body_ = std::move(hook);
}

std::optional<Answer> FakeServer::next_answer(const std::string& method, const std::string& path)
{
    std::lock_guard lock(mutex_);
    const auto found = scripts_.find({method, path});
    if (found == scripts_.end() || found->second.empty()) {
        return std::nullopt;
    }
    std::size_t& served = served_[{method, path}];
    // The index stops at the last answer: with two answers the requests get answers 0, 1, 1, 1 and
    // so on.
    const std::size_t index = std::min(served, found->second.size() - 1);
    ++served;
    return found->second[index];
}

void FakeServer::pause(std::chrono::milliseconds length)
{
    std::unique_lock lock(mutex_);
    stopping_changed_.wait_for(lock, length, [this] { return stopping_; });
}

void FakeServer::handle(CapturedRequest captured, int client_port, httplib::Response& response)
{
    // Copied before captured is moved into requests_.
    const std::string method = captured.method;
    const std::string path = captured.path;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the answer is looked up, so unscripted requests that get 404 still show
        // up in requests().
        requests_.push_back(std::move(captured));
    }
    const auto answer = next_answer(method, path);
    if (!answer) {
        response.status = 404;
        return;
    }
    if (answer->on_request) {
        answer->on_request();
    }
    pause(answer->delay);
    if (answer->drop) {
        shut_down_connection(port_, client_port);
        return;
    }
    response.status = answer->status;
    for (const auto& [name, value] : answer->headers) {
        response.set_header(name, value);
    }
    // Neither a cut nor pieces: the whole body goes in one ordinary response.
    if (!answer->cut_after && answer->chunk_size == 0) {
        response.set_content(answer->body, answer->content_type);
        return;
    }
    // limit is cut_after clamped to the body size, or the whole body: a 100-byte body with
    // cut_after 40 gives 40, and with 500 it gives 100.
    const std::size_t limit = std::min(answer->cut_after.value_or(answer->body.size()), answer->body.size());
    // The announced length is always the full body, so a cut leaves the client short of the length
    // it was promised.
    response.set_content_provider(
        answer->body.size(),
        answer->content_type,
        [this,
         body = answer->body,
         limit,
         chunk = answer->chunk_size,
         interval = answer->chunk_interval,
         hold = answer->hold,
         before_chunk = answer->before_chunk](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset >= limit) {
                pause(hold);
                return false;  // closes the connection before the announced length
            }
            if (offset > 0) {
                pause(interval);
                if (before_chunk) {
                    before_chunk(offset);
                }
            }
            // With no piece size the rest up to the limit goes at once; limit 40 with pieces of 16
            // writes 16, 16, then 8.
            const std::size_t step = chunk == 0 ? limit - offset : std::min(chunk, limit - offset);
            return sink.write(body.data() + offset, step);
        });
}

std::string refused_url(std::string_view path)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Binding with port zero lets the OS choose a free port, which getsockname then reads back.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);  // bound but never listening: nothing accepts on this port now
    return "http://127.0.0.1:" + std::to_string(port_of(address)) + std::string(path);
}

}  // namespace quillbird::testing
