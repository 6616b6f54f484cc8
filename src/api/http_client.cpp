#include "api/http_client.hpp"

#include "api/request_logger.hpp"
#include "oauth/utf8.hpp"
#include "text/ascii.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <mutex>

namespace quillbird::api {
namespace {

constexpr long kMaxRedirects = 10;
constexpr std::size_t kMaxIdleCaches = 8;
constexpr int kIdleWakeMs = 1000;
// The receive buffer curl's own tool asks for: libcurl's 16 KiB default takes six times the system calls and
// slows a fast download by about an eighth.
constexpr long kReceiveBufferBytes = 100L * 1024;
// A body streamed to a sink may be large: bigger pieces take fewer system calls to read, for a buffer
// that lives only while the transfer runs.
constexpr long kStreamedReceiveBufferBytes = 1024L * 1024;
constexpr std::string_view kCanceledByReceiver = "the transfer was stopped by its receiver";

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

struct EasyFree
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// A transfer handle made for one request and dropped after it: libcurl 7.88 keeps a pointer to the last
// transfer's headers through curl_easy_reset, so no handle is ever used for a second request.
using Easy = std::unique_ptr<CURL, EasyFree>;

struct MultiFree
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

using Multi = std::unique_ptr<CURLM, MultiFree>;

// DNS answers and TLS sessions, shared by every transfer of a client and its copies, on any thread: libcurl takes
// the lock of each around its use.
class Share
{
public:
    Share()
        : handle_(curl_share_init())
    {
        if (handle_ != nullptr) {
            curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, lock);
            curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, unlock);
            curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
            curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
    }

    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    ~Share()
    {
        if (handle_ != nullptr) {
            curl_share_cleanup(handle_);
        }
    }

    CURLSH* get() const { return handle_; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<Share*>(user)->mutex_of(data).lock();
    }

    static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Share*>(user)->mutex_of(data).unlock(); }

    std::mutex& mutex_of(curl_lock_data data) { return mutexes_.at(static_cast<std::size_t>(data)); }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
    CURLSH* handle_;
};

// Kept-alive connections. libcurl's shared connection cache is not safe across threads, so each cache here (a
// multi handle) runs one transfer at a time and goes back to the idle ones with the connections it keeps.
class Connections
{
public:
    // Runs the transfer to its end, as curl_easy_perform would, in a cache of its own for the time.
    CURLcode perform(CURL* easy)
    {
        Multi multi = take();
        if (!multi) {
            return CURLE_OUT_OF_MEMORY;
        }
        const CURLcode result = run(multi.get(), easy);
        give_back(std::move(multi));
        return result;
    }

private:
    static CURLcode run(CURLM* multi, CURL* easy)
    {
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        CURLcode result = CURLE_OK;
        CURLMcode state = CURLM_OK;
        bool done = false;
        while (!done && state == CURLM_OK) {
            // A wake-up at least once a second even without data: the progress callback enforces the limits and
            // asks the receiver whether to go on.
            state = curl_multi_poll(multi, nullptr, 0, kIdleWakeMs, nullptr);
            int running = 0;
            if (state == CURLM_OK) {
                state = curl_multi_perform(multi, &running);
            }
            if (state == CURLM_OK && running == 0) {
                int queued = 0;
                if (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                    result = message->data.result;
                    done = true;
                }
            }
        }
        if (state != CURLM_OK) {
            result = state == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
        }
        curl_multi_remove_handle(multi, easy);
        return result;
    }

    Multi take()
    {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                Multi multi = std::move(idle_.back());
                idle_.pop_back();
                return multi;
            }
        }
        return Multi(curl_multi_init());
    }

    void give_back(Multi multi)
    {
        std::lock_guard lock(mutex_);
        if (idle_.size() < kMaxIdleCaches) {
            idle_.push_back(std::move(multi));
        }
    }

    std::mutex mutex_;
    std::vector<Multi> idle_;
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

    int requests_started = 0;
    bool answer_started = false;  // a status line came since the last request went out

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
            answer_started = true;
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
        Header header{std::string(line.substr(0, colon)), std::string(text::trim_blanks(line.substr(colon + 1)))};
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

    // libcurl sends a request again, unasked, when the kept-alive connection it reused closed before any answer.
    // A request that is not idempotent never goes out twice: its own connection does not hold past a redirect,
    // whose next leg libcurl may put on a kept one.
    bool request_starting()
    {
        const bool again = requests_started > 0 && !answer_started;
        ++requests_started;
        answer_started = false;
        if (!again) {
            return true;
        }
        if (request.method != Method::Get) {
            abort_reason = fmt::format("the connection closed before the answer; a {} is never sent twice",
                                       method_name(request.method));
            return false;
        }
        log.sent_again();
        return true;
    }

    bool progress(curl_off_t received, curl_off_t upload_total, curl_off_t sent)
    {
        if (request.sink != nullptr && !request.sink->go_on()) {
            abort_reason = std::string(kCanceledByReceiver);
            return false;
        }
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

int on_request_start(void* user, char*, char*, int, int)
{
    auto& transfer = *static_cast<Transfer*>(user);
    return transfer.request_starting() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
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
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_request_start);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
    if (const auto& total = transfer.request.timeouts.total) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(total->count(), 1)));
    }
}

// libcurl sends a request again by itself when a reused connection closes before the answer. A POST goes on a
// connection of its own, closed after it, so a server that took it is never asked twice; GETs keep reusing. The
// next leg of a redirect may still go on a kept connection: request_starting refuses a second send there.
void keep_off_reused_connections(CURL* easy)
{
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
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
        keep_off_reused_connections(easy);
        return std::optional<Mime>(std::move(*mime));
    }
    static const char kEmpty[] = "";
    const auto* bytes = std::get_if<BytesBody>(&request.body);
    keep_off_reused_connections(easy);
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

const std::string* ResponseHead::header(std::string_view name) const
{
    const auto found = std::find_if(headers.begin(), headers.end(), [name](const Header& header) {
        return text::iequals_ascii(header.name, name);
    });
    return found == headers.end() ? nullptr : &found->value;
}

std::string HttpResponse::text() const
{
    return body_error ? std::string() : oauth::utf8_lossy(body);
}

struct HttpClient::Shared
{
    std::shared_ptr<const Clock> clock;
    Share share;  // before the connections: closing a kept connection still reaches its DNS entry
    Connections connections;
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
    const Easy easy(curl_easy_init());
    if (!easy) {
        return std::unexpected(HttpError{"could not create a transfer handle"});
    }
    auto headers = header_list(request);
    if (!headers) {
        return std::unexpected(headers.error());
    }

    const RequestLog log(*shared_->clock, request.method, request.url);
    Transfer transfer(easy.get(), request, log);
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    set_common_options(easy.get(), transfer, error_buffer.data());
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, shared_->share.get());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers->get());
    auto mime = set_method_and_body(easy.get(), request);
    if (!mime) {
        log.failed(mime.error().text);
        return std::unexpected(mime.error());
    }

    const CURLcode code = shared_->connections.perform(easy.get());
    if (auto failure = body_read_failure(request)) {
        log.failed(failure->text);
        return std::unexpected(std::move(*failure));
    }
    if (!transfer.head_complete) {
        HttpError error{code == CURLE_OK ? std::string("the connection closed without an answer")
                                         : failure_text(transfer, code, error_buffer.data())};
        error.stopped_by_receiver = transfer.abort_reason == kCanceledByReceiver;
        if (error.stopped_by_receiver) {
            log.stopped_by_receiver();
        } else {
            log.failed(error.text);
        }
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
