/*
 * Reads link text the way a browser would, then percent-encodes every byte the URI grammar does
 * not allow in the path, query and fragment, so Boost.URL's strict parser can accept it. A
 * launch's arguments yield a link only when they hold exactly one, on a known scheme. Payloads are
 * JSON arrays of links, which route_deep_links parses and hands to a handler by host. DeepLinks
 * keeps its subscribers, the last launch link and any payloads emitted before the first
 * subscription under one mutex, and calls subscribers outside the lock.
 */
#include "app/deep_links.hpp"

#include "logging/log.hpp"
#include "text/ascii.hpp"
#include "text/json_depth.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace quillbird::app {

namespace {

constexpr std::string_view kAppScheme = "quillbird";

// The path allows pchars plus '/'; the query and fragment also allow '?', so a second '#' in a
// fragment is encoded as %23.
constexpr auto kPathChars = boost::urls::pchars + '/';
constexpr auto kQueryChars = boost::urls::pchars + '/' + '?';
constexpr auto kFragmentChars = kQueryChars;

// What a browser ignores around a link and inside it: surrounding controls and spaces, and any tab or line break.
std::string without_ignored_characters(std::string_view text)
{
    const auto is_c0_or_space = [](char c) {
        // Bytes 0x00 to 0x20 count here, which covers the controls and space; 0x7F and non-ASCII
        // bytes are not trimmed.
        return static_cast<unsigned char>(c) <= 0x20;
    };
    while (!text.empty() && is_c0_or_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_c0_or_space(text.back())) {
        text.remove_suffix(1);
    }
    std::string kept;
    kept.reserve(text.size());
    // Only tab, LF and CR are removed from the middle; inner spaces stay and are percent-encoded
    // later.
    std::copy_if(
        text.begin(), text.end(), std::back_inserter(kept), [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
    return kept;
}

bool starts_escape(std::string_view text)
{
    // A '%' counts as an escape only when two hex digits follow it, so "%4g" or a trailing '%' is
    // encoded as %25.
    return text.size() >= 3 && text[0] == '%' && std::isxdigit(static_cast<unsigned char>(text[1])) != 0
           && std::isxdigit(static_cast<unsigned char>(text[2])) != 0;
}

// Appends `part` with every byte that `allowed` leaves out percent-encoded; escapes already there stay.
void append_encoded(std::string& out, std::string_view part, const boost::urls::grammar::lut_chars& allowed)
{
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        // Example with path chars: "a b%2Fc%" becomes "a%20b%2Fc%25", with uppercase hex digits.
        if (c == '%' ? starts_escape(part.substr(i)) : allowed(c)) {
            out.push_back(c);
        } else {
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
}

std::optional<std::vector<boost::urls::url>> parse_url_list(std::string_view payload)
{
    // A failed or depth-bounded parse, or anything that is not a JSON array, yields nothing.
    const auto list = text::parse_bounded_json(payload);
    if (!list || !list->is_array()) {
        return std::nullopt;
    }
    std::vector<boost::urls::url> urls;
    for (const auto& item : *list) {
        // One bad item, whether it is not a string or not an absolute URL, rejects the whole list
        // instead of being skipped.
        if (!item.is_string()) {
            return std::nullopt;
        }
        auto parsed = parse_link(item.get_ref<const std::string&>());
        if (!parsed) {
            return std::nullopt;
        }
        urls.push_back(std::move(*parsed));
    }
    return urls;
}

// The host as the log shows an optional: Some("host") or None.
std::string host_debug_form(const boost::urls::url_view& url)
{
    if (!url.has_authority()) {
        return "None";
    }
    // The host is written as a JSON string, so quotes and controls come out escaped and invalid
    // UTF-8 is replaced; host x gives Some("x").
    return nlohmann::json(std::string(url.encoded_host()))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
        .insert(0, "Some(")
        .append(")");
}

}  // namespace

std::optional<boost::urls::url> parse_link(std::string_view text)
{
    const std::string cleaned = without_ignored_characters(text);
    // The first colon ends the scheme; text with no colon cannot be an absolute URL.
    const auto colon = cleaned.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    std::string encoded = cleaned.substr(0, colon + 1);
    std::string_view rest = std::string_view(cleaned).substr(colon + 1);
    // The authority, up to the next '/', '?' or '#', is copied without encoding, so a space in the
    // host makes parse_uri fail.
    if (rest.starts_with("//")) {
        const auto authority_end = std::min(rest.find_first_of("/?#", 2), rest.size());
        encoded += rest.substr(0, authority_end);
        rest.remove_prefix(authority_end);
    }
    // The fragment is split off first, so a '?' after '#' stays in the fragment.
    const auto fragment = rest.find('#');
    const std::string_view before_fragment = rest.substr(0, fragment);
    const auto query = before_fragment.find('?');
    append_encoded(encoded, before_fragment.substr(0, query), kPathChars);
    if (query != std::string_view::npos) {
        encoded.push_back('?');
        append_encoded(encoded, before_fragment.substr(query + 1), kQueryChars);
    }
    if (fragment != std::string_view::npos) {
        encoded.push_back('#');
        append_encoded(encoded, rest.substr(fragment + 1), kFragmentChars);
    }
    const auto parsed = boost::urls::parse_uri(encoded);
    if (!parsed) {
        return std::nullopt;
    }
    return boost::urls::url(*parsed);
}

std::optional<std::string> deep_link_of_launch(std::span<const std::string> args, std::span<const std::string> schemes)
{
    // The program path plus exactly one argument; a launch with more arguments carries no link.
    if (args.size() != 2) {
        return std::nullopt;
    }
    const auto parsed = parse_link(args[1]);
    if (!parsed) {
        return std::nullopt;
    }
    const bool known = std::any_of(schemes.begin(), schemes.end(), [&parsed](const std::string& scheme) {
        return text::iequals_ascii(parsed->scheme(), scheme);
    });
    // What comes back is the re-encoded buffer, not the raw argument.
    return known ? std::optional(std::string(parsed->buffer())) : std::nullopt;
}

void route_deep_links(const AppHandle& app, std::string_view payload, const DeepLinkHandlers& handlers)
{
    const auto urls = parse_url_list(payload);
    if (!urls) {
        return;
    }
    for (const auto& url : *urls) {
        // The scheme is matched without regard to ASCII case, but hosts are compared exactly, so
        // "CALLBACK" is logged as unknown.
        if (!text::iequals_ascii(url.scheme(), kAppScheme)) {
            continue;
        }
        const std::string host = url.has_authority() ? std::string(url.encoded_host()) : std::string();
        const DeepLinkHandler* handler = nullptr;
        if (url.has_authority() && host == "callback") {
            handler = &handlers.callback;
        } else if (url.has_authority() && host == "drive-open") {
            handler = &handlers.drive_open;
        } else if (url.has_authority() && host == "drive-picker") {
            handler = &handlers.drive_picker;
        }
        if (handler == nullptr) {
            logging::warn(logging::target::kApp, "unknown deep link host: {}", host_debug_form(url));
        } else if (*handler) {
            (*handler)(app, url);
        }
    }
}

DeepLinks::DeepLinks(std::vector<std::string> schemes)
    : schemes_(std::move(schemes))
{}

void DeepLinks::subscribe(Subscriber subscriber)
{
    std::vector<std::string> held;
    {
        // Registering the subscriber and taking the held payloads happen under one lock, so a
        // concurrent emit either lands in held_ before the swap or sees this subscriber; no
        // payload is lost or delivered twice.
        std::lock_guard lock(mutex_);
        subscribers_.push_back(subscriber);
        held.swap(held_);
    }
    for (const auto& payload : held) {
        // Held payloads go only to the first subscriber; later subscribers receive only new emits.
        subscriber(payload);
    }
}

void DeepLinks::handle_launch(std::span<const std::string> args)
{
    const auto link = deep_link_of_launch(args, schemes_);
    if (!link) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // current_ is set before emit, so current() already returns the link while its payload is
        // still held.
        current_ = *link;
    }
    emit(nlohmann::json::array({*link}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<std::string> DeepLinks::current() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

void DeepLinks::emit(const std::string& payload)
{
    std::vector<Subscriber> subscribers;
    {
        std::lock_guard lock(mutex_);
        if (subscribers_.empty()) {
            held_.push_back(payload);
            return;
        }
        // Subscribers are copied and called after the lock is released, so a subscriber can call
        // subscribe or current without deadlocking.
        subscribers = subscribers_;
    }
    for (const auto& subscriber : subscribers) {
        subscriber(payload);
    }
}

}  // namespace quillbird::app
