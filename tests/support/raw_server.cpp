/*
 * Serves raw bytes from a loopback TCP listener. The constructor binds an OS-chosen port and
 * starts an accept thread, which hands each connection to the handler on a detached thread of its
 * own. RawConnection buffers what it receives and cuts whole requests from it by the blank line
 * and the Content-Length. The server's mutex guards stopping_ and the set of open descriptors,
 * which the accept thread, the connection threads and the destructor all share.
 * BreaksAfterFirstAnswer and DropsReusedConnections are handlers that number requests through
 * ReceivedRequests to decide between answering and closing.
 */
#include "support/raw_server.hpp"

#include "text/ascii.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace quillbird::testing {
namespace {

// The value of the head's Content-Length, 0 without one.
std::size_t content_length(std::string_view head)
{
    // The leading CRLF means a match counts only at the start of a header line, never inside the
    // request line.
    constexpr std::string_view kName = "\r\ncontent-length:";
    for (std::size_t at = 0; at + kName.size() <= head.size(); ++at) {
        if (!text::iequals_ascii(head.substr(at, kName.size()), kName)) {
            continue;
        }
        std::string_view value = head.substr(at + kName.size());
        // Skips the spaces after the colon; if only spaces remain, find_first_not_of gives npos,
        // min turns that into the size and the view empties.
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        std::size_t length = 0;
        // Reads the leading digits, so "Content-Length: 12\r\n" gives 12; a value with no digits
        // leaves length at 0, the same as no header.
        std::from_chars(value.data(), value.data() + value.size(), length);
        return length;
    }
    return 0;
}

}  // namespace

void bypass_proxies_for_loopback()
{
    // Set once: setenv while another thread's client reads the environment would race.
    static std::once_flag set;
    std::call_once(set, [] {
        // Both spellings are set, since a client may read either one.
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        setenv("no_proxy", "127.0.0.1,localhost", 1);
    });
}

bool RawConnection::fill()
{
    std::array<char, 16 * 1024> chunk{};
    // Reads at most 16 KiB; 0 means the peer closed and a negative value an error, and both end
    // the read.
    const auto got = recv(fd_, chunk.data(), chunk.size(), 0);
    if (got <= 0) {
        return false;
    }
    buffer_.append(chunk.data(), static_cast<std::size_t>(got));
    return true;
}

std::optional<RawRequest> RawConnection::read_request()
{
    std::size_t end = 0;
    // Reads until the blank line that ends the head is buffered; a peer that closes first yields
    // nothing.
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill()) {
            return std::nullopt;
        }
    }
    RawRequest request;
    // The head keeps its closing CRLFCRLF, so its size is the body's offset: for "GET /
    // HTTP/1.1\r\n\r\n", end is 14 and the head is 18 bytes.
    request.head = buffer_.substr(0, end + 4);
    const std::size_t length = content_length(request.head);
    while (buffer_.size() < request.head.size() + length) {
        if (!fill()) {
            return std::nullopt;
        }
    }
    request.body = buffer_.substr(request.head.size(), length);
    // Drops only this request's bytes, so a pipelined next request stays buffered for the next
    // call.
    buffer_.erase(0, request.head.size() + length);
    // For "POST /form HTTP/1.1", method is "POST" and target is "/form".
    const auto first_space = request.head.find(' ');
    const auto second_space = request.head.find(' ', first_space + 1);
    request.method = request.head.substr(0, first_space);
    request.target = request.head.substr(first_space + 1, second_space - first_space - 1);
    return request;
}

void RawConnection::send(std::string_view bytes) const
{
    while (!bytes.empty()) {
        // send may write only part of the bytes, hence the loop; MSG_NOSIGNAL turns a write to a
        // closed peer into an error instead of SIGPIPE, and any error ends the send silently.
        const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void RawConnection::wait_for_close() const
{
    std::array<char, 4096> chunk{};
    // Discards whatever arrives; the destructor's shutdown makes recv return 0.
    while (recv(fd_, chunk.data(), chunk.size(), 0) > 0) {
    }
}

RawServer::RawServer(Handler handler)
    : handler_(std::move(handler))
{
    bypass_proxies_for_loopback();
    // The zeroed address has port 0, so bind takes a free port, which getsockname reads back into
    // address.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0
        || listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the raw loopback server could not listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, once listener_ and port_ are set.
    acceptor_ = std::thread([this] { accept_loop(); });
}

RawServer::~RawServer()
{
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (const int fd : open_) {
        // Wakes every handler blocked in recv, which then sees the peer as closed.
        shutdown(fd, SHUT_RDWR);
    }
    shutdown(listener_, SHUT_RDWR);  // wakes the blocked accept
    // Unlocked before the join, because accept_loop takes this mutex after each accept and could
    // not return otherwise.
    lock.unlock();
    acceptor_.join();
    close(listener_);
    lock.lock();
    // Connection threads are detached, so this waits until each one has erased its descriptor
    // while the members they use are still alive.
    connection_ended_.wait(lock, [this] { return open_.empty(); });
}

std::string RawServer::url(std::string_view path) const
{
    return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

void RawServer::accept_loop()
{
    while (true) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Taken only once accept returns, so a blocked accept never holds the lock.
        std::lock_guard lock(mutex_);
        // A failed accept, including the one the destructor's shutdown causes, or a connection
        // accepted after stopping ends the loop.
        if (fd < 0 || stopping_) {
            if (fd >= 0) {
                close(fd);
            }
            return;
        }
        // Recorded under the lock the destructor takes, so stopping either sees this descriptor
        // and shuts it down or is seen here first.
        open_.insert(fd);
        // Detached, so a long run of connections leaves no finished threads behind; stopping waits for them.
        std::thread([this, fd] {
            {
                // The connection object ends before the lock is taken, while its descriptor is
                // still open.
                RawConnection connection(fd);
                handler_(connection);
            }
            std::lock_guard closing(mutex_);
            open_.erase(fd);
            // Erased and closed under the lock, so the destructor never shuts down a descriptor
            // that is already closed.
            close(fd);
            connection_ended_.notify_all();
        }).detach();
    }
}

std::size_t ReceivedRequests::add(RawRequest request)
{
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    // The size after the push, so the first request gets number 1.
    return requests_.size();
}

std::vector<RawRequest> ReceivedRequests::all() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t ReceivedRequests::count(std::string_view method) const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        requests_.begin(), requests_.end(), [method](const RawRequest& request) { return request.method == method; }));
}

BreaksAfterFirstAnswer::BreaksAfterFirstAnswer(std::string later_answer)
    : later_answer_(std::move(later_answer))
    , server_([this](RawConnection& connection) { serve(connection); })
{}

void BreaksAfterFirstAnswer::serve(RawConnection& connection)
{
    while (auto request = connection.read_request()) {
        // Numbers count requests across every connection of the server, not per connection.
        const std::size_t number = received_.add(std::move(*request));
        if (number == 1) {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst");
            continue;
        }
        // Number 2 falls through to return with no answer, which closes its connection; number 3
        // and later get later_answer_, and then their connection closes too.
        if (number > 2) {
            connection.send(later_answer_);
        }
        return;
    }
}

DropsReusedConnections::DropsReusedConnections(Answers answer_for)
    : answer_for_(std::move(answer_for))
    , server_([this](RawConnection& connection) { serve(connection); })
{}

void DropsReusedConnections::serve(RawConnection& connection)
{
    auto first = connection.read_request();
    if (!first) {
        return;
    }
    // The answer is computed from the request before the request is moved into received_.
    const std::string answer = answer_for_(*first);
    received_.add(std::move(*first));
    connection.send(answer);
    // A second request on this connection is recorded; then the handler returns and the connection
    // closes unanswered.
    if (auto next = connection.read_request()) {
        received_.add(std::move(*next));
    }
}

}  // namespace quillbird::testing
