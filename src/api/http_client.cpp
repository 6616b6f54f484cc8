#include "api/http_client.hpp"

#include "api/request_logger.hpp"
#include "oauth/utf8.hpp"
#include "text/ascii.hpp"

#include <boost/url/parse.hpp>
#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <mutex>

namespace quillbird::api {
namespace {

constexpr long kMaxRedirects = 10;
constexpr std::size_t kMaxIdleHandles = 8;
// The receive buffer curl's own tool asks for: libcurl's 16 KiB default takes six times the system calls and
// slows a fast download by about an eighth.
constexpr long kReceiveBufferBytes = 100L * 1024;
// A body streamed to a sink may be large: bigger pieces take fewer system calls to read, for a buffer
// that lives only while the transfer runs.
constexpr long kStreamedReceiveBufferBytes = 1024L * 1024;
constexpr std::string_view kCanceledByReceiver = "the transfer was stopped by its receiver";

// ---- text checks -------------------------------------------------------------------------------------------

bool is_token_char(unsigned char c)
{
    return std::isalnum(c) != 0
           || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_token_char(c); });
}

bool is_field_value(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return text::is_ascii_control(c) && c != '\t'; });
}

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// "type/subtype" followed by parameters; no control characters anywhere.
bool is_content_type(std::string_view text)
{
    if (!is_field_value(text) || text.find('\t') != std::string_view::npos) {
        return false;
    }
    const std::string_view essence = trim(text.substr(0, text.find(';')));
    const auto slash = essence.find('/');
    return slash != std::string_view::npos && is_token(essence.substr(0, slash)) && is_token(essence.substr(slash + 1));
}

// The escaping browsers use in form file names, extended to every control character.
std::string escape_file_name(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (text::is_ascii_control(c)) {
            out += fmt::format("%{:02X}", byte);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::expected<void, HttpError> check_part(std::string_view name, const std::optional<std::string>& content_type)
{
    if (name.empty() || !is_field_value(name) || name.find('\t') != std::string_view::npos) {
        return std::unexpected(HttpError{"a multipart part name is empty or holds a control character"});
    }
    if (content_type && !is_content_type(*content_type)) {
        return std::unexpected(HttpError{"a multipart content type is not well-formed"});
    }
    return {};
}

std::expected<void, HttpError> check_request(const HttpRequest& request)
{
    const auto parsed = boost::urls::parse_uri(request.url);
    if (!parsed) {
        return std::unexpected(HttpError{"the URL is not valid"});
    }
    if (!text::iequals_ascii(parsed->scheme(), "http") && !text::iequals_ascii(parsed->scheme(), "https")) {
        return std::unexpected(HttpError{"only http and https URLs are sent"});
    }
    if (parsed->encoded_host().empty()) {
        return std::unexpected(HttpError{"the URL has no host"});
    }
    for (const auto& header : request.headers) {
        if (!is_token(header.name)) {
            return std::unexpected(HttpError{"a header name is not a valid token"});
        }
        if (!is_field_value(header.value)) {
            return std::unexpected(
                HttpError{fmt::format("the value of header {} holds a control character", header.name)});
        }
    }
    return {};
}

// ---- libcurl resources ------------------------------------------------------------------------------------

bool global_init()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

struct SlistFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using Slist = std::unique_ptr<curl_slist, SlistFree>;

struct MimeFree
{
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

using Mime = std::unique_ptr<curl_mime, MimeFree>;

// Idle transfer handles; a reused handle keeps its open connections, DNS and TLS session caches.
class EasyPool
{
public:
    EasyPool() = default;
    EasyPool(const EasyPool&) = delete;
    EasyPool& operator=(const EasyPool&) = delete;

    ~EasyPool()
    {
        for (CURL* easy : idle_) {
            curl_easy_cleanup(easy);
        }
    }

    CURL* acquire()
    {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                CURL* easy = idle_.back();
                idle_.pop_back();
                return easy;
            }
        }
        return curl_easy_init();
    }

    void release(CURL* easy)
    {
        curl_easy_reset(easy);
        {
            std::lock_guard lock(mutex_);
            if (idle_.size() < kMaxIdleHandles) {
                idle_.push_back(easy);
                return;
            }
        }
        curl_easy_cleanup(easy);
    }

private:
    std::mutex mutex_;
    std::vector<CURL*> idle_;
};

class Lease
{
public:
    explicit Lease(EasyPool& pool)
        : pool_(pool)
        , easy_(pool.acquire())
    {}

    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    ~Lease()
    {
        if (easy_ != nullptr) {
            pool_.release(easy_);
        }
    }

    CURL* get() const { return easy_; }

private:
    EasyPool& pool_;
    CURL* easy_;
};

// ---- one transfer -----------------------------------------------------------------------------------------

HttpStatus parse_status_line(std::string_view line)
{
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        return 0;
    }
    const std::string_view code = line.substr(space + 1, 3);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    if (error != std::errc() || end != code.data() + code.size() || value < 100 || value > 999) {
        return 0;
    }
    return static_cast<HttpStatus>(value);
}

struct Transfer
{
    using TimePoint = std::chrono::steady_clock::time_point;

    Transfer(CURL* easy_handle, HttpRequest& sent, const RequestLog& request_log)
        : easy(easy_handle)
        , request(sent)
        , log(request_log)
        , last_progress(std::chrono::steady_clock::now())
        , last_upload_progress(last_progress)
    {}

    CURL* easy;
    HttpRequest& request;
    const RequestLog& log;

    ResponseHead block;  // the header block being read
    bool block_redirects = false;
    bool head_complete = false;
    ResponseHead head;
    bool streaming = false;
    std::string body;
    std::optional<std::string> abort_reason;

    curl_off_t bytes_moved = 0;
    curl_off_t bytes_sent = 0;
    TimePoint last_progress;
    TimePoint last_upload_progress;

    // A 1xx answer, or a redirect that libcurl follows, is not the answer the caller gets.
    bool block_is_interim() const
    {
        return block.status < 200 || (block.status >= 300 && block.status <= 399 && block_redirects);
    }

    bool finish_block()
    {
        if (block_is_interim()) {
            return true;
        }
        head_complete = true;
        head = std::move(block);
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
            head.content_length = static_cast<std::uint64_t>(length);
        }
        log.answered(head.status);
        if (request.sink != nullptr && head.is_success()) {
            streaming = true;
            if (!request.sink->begin(head)) {
                abort_reason = std::string(kCanceledByReceiver);
                return false;
            }
        }
        return true;
    }

    bool header_line(std::string_view line)
    {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with("HTTP/")) {
            block = ResponseHead{};
            block.status = parse_status_line(line);
            block_redirects = false;
            return true;
        }
        if (line.empty()) {
            return finish_block();
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            return true;
        }
        Header header{std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))};
        if (text::iequals_ascii(header.name, "location") && !header.value.empty()) {
            block_redirects = true;
        }
        block.headers.push_back(std::move(header));
        return true;
    }

    bool body_chunk(std::string_view chunk)
    {
        if (!head_complete) {
            return true;
        }
        if (streaming) {
            if (!request.sink->write(chunk)) {
                abort_reason = std::string(kCanceledByReceiver);
                return false;
            }
            return true;
        }
        body.append(chunk);
        return true;
    }

    bool progress(curl_off_t received, curl_off_t upload_total, curl_off_t sent)
    {
        const auto now = std::chrono::steady_clock::now();
        if (received + sent != bytes_moved) {
            bytes_moved = received + sent;
            last_progress = now;
        }
        if (sent != bytes_sent) {
            bytes_sent = sent;
            last_upload_progress = now;
        }
        const Timeouts& limits = request.timeouts;
        const bool request_sent = sent >= upload_total;
        // Between sending the request and the answer's headers only the headers limit applies.
        if (limits.stall && (!request_sent || head_complete) && now - last_progress > *limits.stall) {
            abort_reason = fmt::format("no data moved for {}", format_duration(*limits.stall));
            return false;
        }
        if (limits.headers && !head_complete && now - last_upload_progress > *limits.headers) {
            abort_reason = fmt::format("no answer within {} of sending the request", format_duration(*limits.headers));
            return false;
        }
        return true;
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.head_complete) {
        return length;  // trailers
    }
    return transfer.header_line(std::string_view(data, length)) ? length : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    return transfer.body_chunk(std::string_view(data, length)) ? length : 0;
}

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t upload_total, curl_off_t sent)
{
    auto& transfer = *static_cast<Transfer*>(user);
    return transfer.progress(received, upload_total, sent) ? 0 : 1;
}

std::size_t on_file_read(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto& file = *static_cast<FileSource*>(user);
    const std::size_t read = file.read(buffer, size * count);
    return file.failure() ? CURL_READFUNC_ABORT : read;
}

int on_file_seek(void* user, curl_off_t offset, int origin)
{
    auto& file = *static_cast<FileSource*>(user);
    if (offset != 0 || origin != SEEK_SET) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    return file.rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

std::expected<Slist, HttpError> header_list(const HttpRequest& request)
{
    std::vector<std::string> lines;
    bool has_content_type = false;
    for (const auto& header : request.headers) {
        has_content_type = has_content_type || text::iequals_ascii(header.name, "content-type");
        // libcurl drops "Name:" lines; "Name;" sends the header with an empty value.
        lines.push_back(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    if (const auto* bytes = std::get_if<BytesBody>(&request.body); bytes != nullptr && !has_content_type) {
        lines.push_back("Content-Type: " + bytes->content_type);
    }
    lines.emplace_back("Expect:");  // no 100-continue round trip before a body
    Slist list;
    for (const auto& line : lines) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) {
            return std::unexpected(HttpError{"could not prepare the request headers"});
        }
        static_cast<void>(list.release());
        list.reset(grown);
    }
    return list;
}

bool add_mime_part(curl_mime* mime, Multipart::Part& part)
{
    curl_mimepart* added = curl_mime_addpart(mime);
    if (added == nullptr || curl_mime_name(added, part.name.c_str()) != CURLE_OK) {
        return false;
    }
    CURLcode result = CURLE_OK;
    if (auto* text = std::get_if<std::string>(&part.content)) {
        result = curl_mime_data(added, text->data(), text->size());
    } else {
        auto& file = std::get<FileSource>(part.content);
        result =
            curl_mime_data_cb(added, static_cast<curl_off_t>(file.size()), on_file_read, on_file_seek, nullptr, &file);
    }
    if (result == CURLE_OK && part.file_name) {
        result = curl_mime_filename(added, part.file_name->c_str());
    }
    if (result == CURLE_OK && part.content_type) {
        result = curl_mime_type(added, part.content_type->c_str());
    }
    return result == CURLE_OK;
}

std::expected<Mime, HttpError> build_mime(CURL* easy, Multipart& multipart)
{
    Mime mime(curl_mime_init(easy));
    if (!mime) {
        return std::unexpected(HttpError{"could not prepare the multipart body"});
    }
    for (auto& part : multipart.parts()) {
        if (!add_mime_part(mime.get(), part)) {
            return std::unexpected(HttpError{"could not prepare the multipart body"});
        }
    }
    return mime;
}

void set_common_options(CURL* easy, Transfer& transfer, char* error_buffer)
{
    curl_easy_setopt(easy, CURLOPT_URL, transfer.request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, transfer.request.https_redirects_only ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // The platform's trust store where libcurl's TLS library needs to be told (Windows); a no-op elsewhere.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(
        easy, CURLOPT_BUFFERSIZE, transfer.request.sink != nullptr ? kStreamedReceiveBufferBytes : kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    if (const auto& total = transfer.request.timeouts.total) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(total->count(), 1)));
    }
}

std::expected<std::optional<Mime>, HttpError> set_method_and_body(CURL* easy, HttpRequest& request)
{
    if (request.method == Method::Get) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return std::optional<Mime>{};
    }
    if (auto* multipart = std::get_if<Multipart>(&request.body)) {
        auto mime = build_mime(easy, *multipart);
        if (!mime) {
            return std::unexpected(mime.error());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime->get());
        return std::optional<Mime>(std::move(*mime));
    }
    static const char kEmpty[] = "";
    const auto* bytes = std::get_if<BytesBody>(&request.body);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes ? bytes->bytes.size() : 0));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes ? bytes->bytes.data() : kEmpty);
    return std::optional<Mime>{};
}

// The request was not the one meant, whatever the server made of it.
std::optional<HttpError> body_read_failure(HttpRequest& request)
{
    auto* multipart = std::get_if<Multipart>(&request.body);
    if (multipart == nullptr) {
        return std::nullopt;
    }
    for (const auto& part : multipart->parts()) {
        const auto* file = std::get_if<FileSource>(&part.content);
        if (file != nullptr && file->failure()) {
            return HttpError{.text = fmt::format("a file of the request body could not be read: {}", *file->failure()),
                             .body_read = BodyReadFailure{.path = file->path(), .reason = *file->failure()}};
        }
    }
    return std::nullopt;
}

std::string failure_text(const Transfer& transfer, CURLcode code, const char* error_buffer)
{
    if (transfer.abort_reason) {
        return *transfer.abort_reason;
    }
    if (error_buffer[0] != '\0') {
        return escape_controls(error_buffer);
    }
    return escape_controls(curl_easy_strerror(code));
}

}  // namespace

// ---- public pieces ----------------------------------------------------------------------------------------

std::string_view method_name(Method method)
{
    return method == Method::Post ? "POST" : "GET";
}

FileSource::FileSource(std::ifstream stream, std::filesystem::path path, std::uint64_t size)
    : stream_(std::move(stream))
    , path_(std::move(path))
    , size_(size)
{}

std::expected<FileSource, std::error_code> FileSource::open(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) {
        return std::unexpected(error);
    }
    if (std::filesystem::is_directory(status)) {
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    }
    if (!std::filesystem::is_regular_file(status)) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::unexpected(error);
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open()) {
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
    }
    return FileSource(std::move(stream), path, size);
}

std::size_t FileSource::read(char* buffer, std::size_t capacity)
{
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - offset_));
    if (wanted == 0 || failure_) {
        return 0;
    }
    stream_.read(buffer, static_cast<std::streamsize>(wanted));
    const auto got = static_cast<std::size_t>(stream_.gcount());
    offset_ += got;
    if (stream_.bad()) {
        failure_ = std::make_error_code(std::errc::io_error).message();
    } else if (got < wanted) {
        failure_ = fmt::format("the file ended after {} of its {} bytes", offset_, size_);
    }
    return failure_ ? 0 : got;
}

bool FileSource::rewind()
{
    stream_.clear();
    stream_.seekg(0);
    offset_ = 0;
    failure_.reset();
    return !stream_.fail();
}

std::expected<void, HttpError> Multipart::add(Part part)
{
    auto checked = check_part(part.name, part.content_type);
    if (!checked) {
        return checked;
    }
    parts_.push_back(std::move(part));
    return {};
}

std::expected<void, HttpError> Multipart::add_text(std::string name,
                                                   std::string value,
                                                   std::optional<std::string> content_type)
{
    return add(Part{.name = std::move(name),
                    .content = std::move(value),
                    .file_name = std::nullopt,
                    .content_type = std::move(content_type)});
}

std::expected<void, HttpError> Multipart::add_bytes(std::string name,
                                                    std::string bytes,
                                                    std::string_view file_name,
                                                    std::string content_type)
{
    return add(Part{.name = std::move(name),
                    .content = std::move(bytes),
                    .file_name = escape_file_name(file_name),
                    .content_type = std::move(content_type)});
}

std::expected<void, HttpError> Multipart::add_file(std::string name,
                                                   FileSource file,
                                                   std::string_view file_name,
                                                   std::string content_type)
{
    return add(Part{.name = std::move(name),
                    .content = std::move(file),
                    .file_name = escape_file_name(file_name),
                    .content_type = std::move(content_type)});
}

BytesBody json_body(const nlohmann::ordered_json& value)
{
    return BytesBody{.content_type = "application/json",
                     .bytes = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

BytesBody form_body(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    const auto encode = [](std::string& out, std::string_view text) {
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) != 0 || c == '*' || c == '-' || c == '.' || c == '_') {
                out.push_back(c);
            } else if (c == ' ') {
                out.push_back('+');
            } else {
                out += fmt::format("%{:02X}", byte);
            }
        }
    };
    std::string bytes;
    for (const auto& [name, value] : pairs) {
        if (!bytes.empty()) {
            bytes.push_back('&');
        }
        encode(bytes, name);
        bytes.push_back('=');
        encode(bytes, value);
    }
    return BytesBody{.content_type = "application/x-www-form-urlencoded", .bytes = std::move(bytes)};
}

const std::string* ResponseHead::header(std::string_view name) const
{
    const auto found = std::find_if(headers.begin(), headers.end(), [name](const Header& header) {
        return text::iequals_ascii(header.name, name);
    });
    return found == headers.end() ? nullptr : &found->value;
}

void HttpRequest::add_header(std::string name, std::string value)
{
    headers.push_back(Header{std::move(name), std::move(value)});
}

void HttpRequest::add_bearer_auth(std::string_view token)
{
    add_header("Authorization", fmt::format("Bearer {}", token));
}

std::string HttpResponse::text() const
{
    return body_error ? std::string() : oauth::utf8_lossy(body);
}

struct HttpClient::Shared
{
    std::shared_ptr<const Clock> clock;
    EasyPool pool;
};

HttpClient::HttpClient()
    : HttpClient(std::make_shared<SteadyClock>())
{}

HttpClient::HttpClient(std::shared_ptr<const Clock> clock)
    : shared_(std::make_shared<Shared>())
{
    shared_->clock = std::move(clock);
    global_init();
}

HttpOutcome HttpClient::send(HttpRequest request) const
{
    if (auto checked = check_request(request); !checked) {
        return std::unexpected(checked.error());
    }
    if (!global_init()) {
        return std::unexpected(HttpError{"the HTTP library could not be initialised"});
    }
    Lease lease(shared_->pool);
    if (lease.get() == nullptr) {
        return std::unexpected(HttpError{"could not create a transfer handle"});
    }
    auto headers = header_list(request);
    if (!headers) {
        return std::unexpected(headers.error());
    }

    const RequestLog log(*shared_->clock, request.method, request.url);
    Transfer transfer(lease.get(), request, log);
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    set_common_options(lease.get(), transfer, error_buffer.data());
    curl_easy_setopt(lease.get(), CURLOPT_HTTPHEADER, headers->get());
    auto mime = set_method_and_body(lease.get(), request);
    if (!mime) {
        log.failed(mime.error().text);
        return std::unexpected(mime.error());
    }

    const CURLcode code = curl_easy_perform(lease.get());
    if (auto failure = body_read_failure(request)) {
        log.failed(failure->text);
        return std::unexpected(std::move(*failure));
    }
    if (!transfer.head_complete) {
        HttpError error{code == CURLE_OK ? std::string("the connection closed without an answer")
                                         : failure_text(transfer, code, error_buffer.data())};
        log.failed(error.text);
        return std::unexpected(std::move(error));
    }
    HttpResponse response;
    static_cast<ResponseHead&>(response) = std::move(transfer.head);
    response.body = std::move(transfer.body);
    if (code != CURLE_OK) {
        response.body_error = HttpError{failure_text(transfer, code, error_buffer.data())};
    }
    return response;
}

}  // namespace quillbird::api
