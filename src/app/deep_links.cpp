#include "app/deep_links.hpp"

#include "logging/log.hpp"
#include "text/ascii.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillbird::app {

namespace {

constexpr std::string_view kAppScheme = "quillbird";

std::optional<std::vector<boost::urls::url>> parse_url_list(std::string_view payload)
{
    const auto list = nlohmann::json::parse(payload, nullptr, false);
    if (!list.is_array()) {
        return std::nullopt;
    }
    std::vector<boost::urls::url> urls;
    for (const auto& item : list) {
        if (!item.is_string()) {
            return std::nullopt;
        }
        auto parsed = boost::urls::parse_absolute_uri(item.get_ref<const std::string&>());
        if (!parsed) {
            return std::nullopt;
        }
        urls.emplace_back(*parsed);
    }
    return urls;
}

// The host as the log shows an optional: Some("host") or None.
std::string host_debug_form(const boost::urls::url_view& url)
{
    if (!url.has_authority()) {
        return "None";
    }
    return nlohmann::json(std::string(url.encoded_host()))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
        .insert(0, "Some(")
        .append(")");
}

}  // namespace

std::optional<std::string> deep_link_of_launch(std::span<const std::string> args, std::span<const std::string> schemes)
{
    if (args.size() != 2) {
        return std::nullopt;
    }
    const auto parsed = boost::urls::parse_absolute_uri(args[1]);
    if (!parsed) {
        return std::nullopt;
    }
    const bool known = std::any_of(schemes.begin(), schemes.end(), [&parsed](const std::string& scheme) {
        return text::iequals_ascii(parsed->scheme(), scheme);
    });
    return known ? std::optional(args[1]) : std::nullopt;
}

void route_deep_links(const AppHandle& app, std::string_view payload, const DeepLinkHandlers& handlers)
{
    const auto urls = parse_url_list(payload);
    if (!urls) {
        return;
    }
    for (const auto& url : *urls) {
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
        std::lock_guard lock(mutex_);
        subscribers_.push_back(subscriber);
        held.swap(held_);
    }
    for (const auto& payload : held) {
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
        subscribers = subscribers_;
    }
    for (const auto& subscriber : subscribers) {
        subscriber(payload);
    }
}

}  // namespace quillbird::app
