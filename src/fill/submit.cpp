/*
 * Starts a fill session for the current PDF, reusing a form id the service already has for the
 * same bytes when it can. The PDF is read once on the blocking pool and keyed by the lowercase hex
 * SHA-256 of its contents, and that key looks up a cached form id for a session attempt. If there
 * is no cached id, or the service refuses it, the same bytes are uploaded, the new form id is
 * cached under the key and a session is created with it. Every failure returns at once with the
 * first error, and a successful session is remembered together with the PDF path it came from.
 */
#include "fill/submit.hpp"

#include "api/http_request.hpp"
#include "api/service_client.hpp"
#include "api/session_request.hpp"
#include "app/app_state.hpp"
#include "fill/blocking.hpp"
#include "fill/current_pdf.hpp"
#include "logging/log.hpp"

#include <fmt/format.h>
#include <openssl/sha.h>

#include <array>
#include <filesystem>

namespace quillbird::fill {
namespace {

// Chosen when the read fails with not-found or not-a-directory, meaning the dropped file has since
// moved or been deleted; any other read error gets kPdfUnreadable.
constexpr std::string_view kPdfGone = "The PDF is no longer available. Please drop the file again.";
constexpr std::string_view kPdfUnreadable = "Could not read the PDF file. Please try a different file.";

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path)
{
    auto source = api::FileSource::open(path);
    if (!source) {
        return std::unexpected(source.error());
    }
    // The buffer is sized from the reported size, then cut down to what read returned, so a file
    // that shrank after opening yields only the bytes actually read.
    std::string bytes(static_cast<std::size_t>(source->size()), '\0');
    bytes.resize(source->read(bytes.data(), bytes.size()));
    if (source->failure()) {
        return std::unexpected(std::make_error_code(std::errc::io_error));
    }
    return bytes;
}

bool is_not_found(const std::error_code& error)
{
    // A path whose parent folder has been replaced by a plain file reports not_a_directory, so it
    // counts as gone too.
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

Result<std::string> read_pdf(const app::AppHandle& app, const std::string& path)
{
    // The path is copied into the task for the worker thread. An outer failure means the pool task
    // itself failed, and an inner one carries the file's own error code.
    auto read = on_blocking_pool(app.runtime, [path] { return read_whole_file(path); });
    if (!read) {
        return fail(AppError::io(std::string(kPdfUnreadable), kBackgroundTaskFailed));
    }
    if (!*read) {
        const auto& error = read->error();
        return fail(AppError::io(std::string(is_not_found(error) ? kPdfGone : kPdfUnreadable), error));
    }
    return std::move(**read);
}

std::string upload_file_name(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    // A path with no file-name part, such as "/tmp/forms/", has an empty filename() and is
    // uploaded as "form.pdf".
    return name.empty() ? "form.pdf" : name;
}

api::SessionRequest session_request(std::string form_id, const FillRequest& request)
{
    return api::SessionRequest{.form_id = std::move(form_id),
                               .text_info = request.text_info,
                               .profile_ids = request.profile_ids,
                               .file_paths = request.file_paths};
}

// A cached form id the service no longer takes is dropped, so the caller uploads again.
boost::asio::awaitable<std::optional<std::string>> session_from_cached_form(const app::AppHandle& app,
                                                                            const std::string& key,
                                                                            const FillRequest& request)
{
    const auto cached = app.state.form_cache_get(key);
    if (!cached) {
        logging::debug(kFillTarget, "form cache miss hash={}", key);
        co_return std::nullopt;
    }
    logging::debug(kFillTarget, "form cache hit hash={}", key);
    const auto cached_session = session_request(*cached, request);
    // Builds the same request a fresh upload would, with only the form id taken from the cache.
    auto session = co_await api::create_session(app, cached_session);
    if (session) {
        co_return std::move(*session);
    }
    logging::warn(kFillTarget, "cache-hit session failed hash={} err={}", key, session.error());
    app.state.form_cache_remove(key);
    co_return std::nullopt;
}

void log_submission(const FillRequest& request)
{
    // Logs "multipart" when any file paths come with the request and "json" otherwise. Only counts
    // and a flag are logged, never the text or the ids.
    logging::info(kCommandsTarget,
                  "fill submitted mode={} profiles={} files={} has_text_info={}",
                  request.file_paths.empty() ? "json" : "multipart",
                  request.profile_ids.size(),
                  request.file_paths.size(),
                  !request.text_info.empty());
}

}  // namespace

std::string content_key(std::string_view bytes)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        // Each digest byte becomes two zero-padded digits, so 0x0a gives "0a" and 32 bytes give 64
        // characters.
        hex += fmt::format("{:02x}", byte);
    }
    return hex;
}

boost::asio::awaitable<Result<std::string>> submit_fill(const app::AppHandle& app, const FillRequest& request)
{
    log_submission(request);
    auto path = app.state.require_current_pdf_path();
    if (!path) {
        co_return fail(std::move(path.error()));
    }
    auto bytes = read_pdf(app, *path);
    if (!bytes) {
        co_return fail(std::move(bytes.error()));
    }
    // The key must be taken here, before the bytes are moved into the upload below.
    const std::string key = content_key(*bytes);
    auto session = co_await session_from_cached_form(app, key, request);
    if (!session) {
        auto form_id = api::upload_form(app, std::move(*bytes), upload_file_name(*path));
        if (!form_id) {
            co_return fail(std::move(form_id.error()));
        }
        // The id is cached before the session attempt, so a later submit of the same bytes reuses
        // this upload even if the session below fails.
        app.state.form_cache_insert(key, *form_id);
        const auto fresh_session = session_request(std::move(*form_id), request);
        auto created = co_await api::create_session(app, fresh_session);
        if (!created) {
            co_return fail(std::move(created.error()));
        }
        session = std::move(*created);
    }
    // Both the cached and the fresh branch reach this point, and the path stored is the one that
    // was actually read.
    app.state.remember_fill_session(*session, *path);
    co_return std::move(*session);
}

}  // namespace quillbird::fill
