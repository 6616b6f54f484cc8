// Links on the application's own scheme: recognised in a launch's arguments, announced to subscribers as a JSON
// list of URLs, and routed by host to the feature that waits for them.
#pragma once

#include "app/app_handle.hpp"

#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::app {

using DeepLinkHandler = std::function<void(const AppHandle& app, const boost::urls::url_view& url)>;

struct DeepLinkHandlers
{
    DeepLinkHandler callback;      // "quillbird://callback": the sign-in answer
    DeepLinkHandler drive_open;    // "quillbird://drive-open": Drive "Open with"
    DeepLinkHandler drive_picker;  // "quillbird://drive-picker": the Drive picker's answer
};

// Reads a link as a browser's URL parser would take it, then holds it to the URI grammar: leading and trailing
// controls and spaces are cut, tabs and line breaks dropped, and every byte the grammar does not allow where it
// stands (a space, ", <, >, `, {, }, |, \, ^, a control, any non-ASCII byte, a % that starts no escape) is
// percent-encoded in the path, query and fragment. The scheme and the authority get no such help. Nothing when
// the result is not an absolute URL.
std::optional<boost::urls::url> parse_link(std::string_view text);

// The link a launch carries: exactly one argument after the program path, a link (`parse_link`) on one of
// `schemes` (the scheme compared without regard to case), given back as parsed.
std::optional<std::string> deep_link_of_launch(std::span<const std::string> args, std::span<const std::string> schemes);

// Routes each URL of a payload (a JSON list of links, read by `parse_link`) to its host's handler. A payload that is
// not such a list is dropped; other schemes are skipped; unknown hosts are logged.
void route_deep_links(const AppHandle& app, std::string_view payload, const DeepLinkHandlers& handlers);

// Announces links to subscribers. Links that arrive before anyone subscribed (the first launch's own link) are
// held and handed to the first subscriber.
class DeepLinks
{
public:
    using Subscriber = std::function<void(const std::string& payload)>;

    explicit DeepLinks(std::vector<std::string> schemes);

    void subscribe(Subscriber subscriber);
    // Emits the launch's link, when it carries one.
    void handle_launch(std::span<const std::string> args);
    std::optional<std::string> current() const;

private:
    void emit(const std::string& payload);

    std::vector<std::string> schemes_;
    mutable std::mutex mutex_;
    std::vector<Subscriber> subscribers_;
    std::vector<std::string> held_;
    std::optional<std::string> current_;
};

}  // namespace quillbird::app
