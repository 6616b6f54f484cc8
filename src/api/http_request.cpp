/*
 * Checks and builds request pieces before sending: header and part names are held to HTTP token
 * and field-value rules, file names get control bytes percent-escaped, and JSON or form pairs
 * become bytes with a content type. Every multipart add goes through add, which keeps a part only
 * after check_part accepts it. FileSource keeps its offset and any failure between reads until
 * rewind resets both.
 */
#include "api/http_request.hpp"

#include "text/ascii.hpp"

#include <boost/url/parse.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace quillbird::api {
namespace {

// The cast to unsigned char keeps std::isalnum defined for bytes above 0x7F.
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
    // Tab is the only control character a header value may hold.
    return std::none_of(text.begin(), text.end(), [](char c) { return text::is_ascii_control(c) && c != '\t'; });
}

// "type/subtype" followed by parameters; no control characters anywhere.
bool is_content_type(std::string_view text)
{
    // Stricter than a header value: a tab is refused too.
    if (!is_field_value(text) || text.find('\t') != std::string_view::npos) {
        return false;
    }
    // The essence is the text before the first ';', trimmed; "text/plain; charset=utf-8" gives the
    // tokens "text" and "plain", while "text/" fails on its empty subtype and "a/b/c" on the '/'
    // in "b/c".
    const std::string_view essence = text::trim_blanks(text.substr(0, text.find(';')));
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
        // A newline becomes "%0A"; every byte that is not a control character is kept as it is.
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
    // A content type is checked only when one is given.
    if (content_type && !is_content_type(*content_type)) {
        return std::unexpected(HttpError{"a multipart content type is not well-formed"});
    }
    return {};
}

}  // namespace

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
    // Anything existing that is neither a directory nor a regular file, such as a device, is
    // refused as invalid_argument.
    if (!std::filesystem::is_regular_file(status)) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    // This length becomes the body's announced length; read never goes past it.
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
    // At most what is left: size 10, offset 8 and capacity 4096 give 2.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - offset_));
    // Once a failure is kept, every read gives 0 until rewind.
    if (wanted == 0 || failure_) {
        return 0;
    }
    stream_.read(buffer, static_cast<std::streamsize>(wanted));
    const auto got = static_cast<std::size_t>(stream_.gcount());
    offset_ += got;
    // A short read without an I/O error means the file shrank: size 100 with 60 bytes on disk
    // keeps "the file ended after 60 of its 100 bytes".
    if (stream_.bad()) {
        failure_ = std::make_error_code(std::errc::io_error).message();
    } else if (got < wanted) {
        failure_ = fmt::format("the file ended after {} of its {} bytes", offset_, size_);
    }
    // The call that records a failure gives 0, so the bytes it did get are not passed on.
    return failure_ ? 0 : got;
}

bool FileSource::rewind()
{
    // Cleared first, since the failbit left by a short read would make the seek fail.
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
    // Bytes and file parts always carry an escaped file name and a content type.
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
    // Compact output, non-ASCII kept unescaped, and invalid UTF-8 replaced instead of throwing.
    return BytesBody{.content_type = "application/json",
                     .bytes = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

BytesBody form_body(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    const auto encode = [](std::string& out, std::string_view text) {
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            // Letters, digits and *-._ stay, a space becomes '+', any other byte becomes %XX:
            // ("q", "a b&c") gives "q=a+b%26c".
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
        // An empty list gives an empty body.
        if (!bytes.empty()) {
            bytes.push_back('&');
        }
        encode(bytes, name);
        bytes.push_back('=');
        encode(bytes, value);
    }
    return BytesBody{.content_type = "application/x-www-form-urlencoded", .bytes = std::move(bytes)};
}

void HttpRequest::add_header(std::string name, std::string value)
{
    headers.push_back(Header{std::move(name), std::move(value)});
}

void HttpRequest::add_bearer_auth(std::string_view token)
{
    // The token goes in as it is; check_request refuses it later if it holds a control character
    // other than tab.
    add_header("Authorization", fmt::format("Bearer {}", token));
}

std::expected<void, HttpError> check_request(const HttpRequest& request)
{
    const auto parsed = boost::urls::parse_uri(request.url);
    if (!parsed) {
        return std::unexpected(HttpError{"the URL is not valid"});
    }
    // Compared ignoring ASCII case, so an "HTTPS" scheme passes.
    if (!text::iequals_ascii(parsed->scheme(), "http") && !text::iequals_ascii(parsed->scheme(), "https")) {
        return std::unexpected(HttpError{"only http and https URLs are sent"});
    }
    if (parsed->encoded_host().empty()) {
        return std::unexpected(HttpError{"the URL has no host"});
    }
    // The first bad header is reported; its name has passed the token check, so the error text
    // holds no control character.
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

}  // namespace quillbird::api
