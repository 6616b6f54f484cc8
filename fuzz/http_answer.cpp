// A whole HTTP answer (status line, headers, body) as any server on the way can send it, read by the client from
// a loopback socket. The client lives across inputs as in the program, and each input follows an ordinary answer,
// so whatever one transfer leaves behind meets the next.
#include "api/http_client.hpp"
#include "harness.hpp"
#include "support/raw_server.hpp"
#include "text/ascii.hpp"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

using namespace quillbird;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kOrdinary = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";

// Answers every request with the answer of the moment and closes the connection.
class AnsweringServer
{
public:
    AnsweringServer()
        : server_([this](testing::RawConnection& connection) {
            if (connection.read_request()) {
                connection.send(answer());
            }
        })
    {}

    void set_answer(std::string_view bytes)
    {
        std::lock_guard lock(mutex_);
        answer_ = bytes;
    }

    // Every request goes to this server, whatever host a redirect names: the proxy is the server itself.
    std::string proxy() const { return server_.url(""); }

private:
    std::string answer()
    {
        std::lock_guard lock(mutex_);
        return answer_;
    }

    std::mutex mutex_;
    std::string answer_;
    testing::RawServer server_;
};

AnsweringServer& server()
{
    static AnsweringServer instance;
    return instance;
}

api::HttpOutcome fetch(const api::HttpClient& client, std::string_view answer)
{
    server().set_answer(answer);
    api::HttpRequest request;
    request.url = "http://answer.invalid/file";
    request.timeouts = api::Timeouts::whole_exchange(5s);
    return client.send(std::move(request));
}

bool has_no_control(const std::optional<api::HttpError>& error)
{
    return !error || !text::has_ascii_control(error->text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string proxy = server().proxy();
    setenv("http_proxy", proxy.c_str(), 1);
    setenv("https_proxy", proxy.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const api::HttpClient client;
    const auto ordinary = fetch(client, kOrdinary);
    fuzz::require(ordinary && ordinary->body == "ok", "an ordinary answer is read whole");
    const auto outcome = fetch(client, fuzz::text_of(data, size));
    if (!outcome) {
        fuzz::require(has_no_control(outcome.error()), "a failure's text holds no control character");
        return 0;
    }
    fuzz::require(has_no_control(outcome->body_error), "a body failure's text holds no control character");
    return 0;
}
