// What a request is before the client sends it: its method, URL, headers, bounds and body (bytes with a content
// type, or a multipart form whose files stream from disk), and the checks it passes before anything is sent.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace quillbird::api {

enum class Method
{
    Get,
    Post,
};

std::string_view method_name(Method method);

struct Header
{
    std::string name;
    std::string value;
};

// A local file of the request's own body that failed while it was sent: the disk's fault, not the network's.
struct BodyReadFailure
{
    std::filesystem::path path;
    std::string reason;
};

// Why an exchange got no answer, or why an answer's body could not be read, in the client's own words.
// The text never holds a raw control character.
struct HttpError
{
    std::string text;
    std::optional<BodyReadFailure> body_read = std::nullopt;  // set when the request's own file could not be read
    bool stopped_by_receiver = false;  // the request's sink ended it before any answer: a cancel, not a failure
};

// Bounds of one exchange. Short requests set `total`. Long transfers set `headers` and `stall` instead,
// so a large body on a slow but moving connection is not cut off by a deadline.
struct Timeouts
{
    std::optional<std::chrono::milliseconds> total;    // the whole exchange, the answer's body included
    std::optional<std::chrono::milliseconds> headers;  // the wait for the answer's headers once the request is sent
    std::optional<std::chrono::milliseconds> stall;    // any stretch without a byte moving while a body is sent or read

    static Timeouts whole_exchange(std::chrono::milliseconds limit)
    {
        Timeouts timeouts;
        timeouts.total = limit;
        return timeouts;
    }

    static Timeouts long_transfer(std::chrono::milliseconds headers_limit, std::chrono::milliseconds stall_limit)
    {
        Timeouts timeouts;
        timeouts.headers = headers_limit;
        timeouts.stall = stall_limit;
        return timeouts;
    }
};

// A local file opened for upload: it is opened (and its length read) when the request is built, and its
// content is streamed from disk while the request is sent.
class FileSource
{
public:
    static std::expected<FileSource, std::error_code> open(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }

    std::uint64_t size() const { return size_; }

    // Used while sending: fills `buffer` with the next bytes, never past the length found at opening (the body's
    // announced length); 0 at the end. A read error, or an end that comes early because the file shrank, is kept
    // in `failure` and gives 0.
    std::size_t read(char* buffer, std::size_t capacity);
    bool rewind();

    const std::optional<std::string>& failure() const { return failure_; }

private:
    FileSource(std::ifstream stream, std::filesystem::path path, std::uint64_t size);

    std::ifstream stream_;
    std::filesystem::path path_;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
    std::optional<std::string> failure_;
};

// A multipart/form-data body. Adding a part refuses names and content types that are not well-formed;
// control characters in file names are percent-escaped.
class Multipart
{
public:
    struct Part
    {
        std::string name;
        std::variant<std::string, FileSource> content;
        std::optional<std::string> file_name;
        std::optional<std::string> content_type;
    };

    // A text part; with a content type when the receiver needs one (JSON metadata beside a file).
    std::expected<void, HttpError> add_text(std::string name,
                                            std::string value,
                                            std::optional<std::string> content_type = std::nullopt);
    std::expected<void, HttpError> add_bytes(std::string name,
                                             std::string bytes,
                                             std::string_view file_name,
                                             std::string content_type);
    std::expected<void, HttpError> add_file(std::string name,
                                            FileSource file,
                                            std::string_view file_name,
                                            std::string content_type);

    std::vector<Part>& parts() { return parts_; }

private:
    // Every part passes the same checks before it joins the body.
    std::expected<void, HttpError> add(Part part);

    std::vector<Part> parts_;
};

// A body sent as it is, with its content type.
struct BytesBody
{
    std::string content_type;
    std::string bytes;
};

// Compact JSON with the content type application/json.
BytesBody json_body(const nlohmann::ordered_json& value);

// The pairs, in order, as application/x-www-form-urlencoded.
BytesBody form_body(const std::vector<std::pair<std::string, std::string>>& pairs);

class BodySink;

struct HttpRequest
{
    Method method = Method::Get;
    std::string url;
    std::vector<Header> headers;
    std::variant<std::monostate, BytesBody, Multipart> body;
    Timeouts timeouts;
    BodySink* sink = nullptr;           // not owned; must outlive the send
    bool https_redirects_only = false;  // a redirect to any other scheme ends the exchange

    void add_header(std::string name, std::string value);
    void add_bearer_auth(std::string_view token);
};

// Refuses a request that cannot be formed: a bad URL, a scheme other than http or https, no host, a header name
// that is not a token or a header value with a control character.
std::expected<void, HttpError> check_request(const HttpRequest& request);

}  // namespace quillbird::api
