/*
 * Turns the arguments of a dialog plugin call into a dialog description, supplying defaults for
 * whatever the page omitted. Message and question requests share one reader and differ only in
 * their default button labels. The open-file request reads a multiple flag and a list of filters,
 * each with a name and extensions. A missing message, or a filter name that is not text, becomes a
 * DispatchFailure.
 */
#include "app/dialog_requests.hpp"

namespace quillbird::app {

namespace {

std::string optional_or(const Args& args, std::string_view key, std::string fallback)
{
    auto value = args.optional_string(key);
    // A present string wins, even an empty one; a missing, null or wrongly typed value falls back,
    // so a numeric title reads as "" rather than failing.
    return value && *value ? **value : std::move(fallback);
}

DialogKind dialog_kind(const Args& args)
{
    const std::string kind = optional_or(args, "kind", "info");
    if (kind == "warning") {
        return DialogKind::Warning;
    }
    // Any other kind, including an unknown word, becomes Info.
    return kind == "error" ? DialogKind::Error : DialogKind::Info;
}

std::expected<MessageDialog, DispatchFailure> dialog_request(const Args& args,
                                                             std::string ok_label,
                                                             std::string cancel_label)
{
    // The message is the only required argument; if it is missing or not a string, the request
    // answers that failure.
    auto message = args.string("message");
    if (!message) {
        return std::unexpected(message.error());
    }
    return MessageDialog{
        .title = optional_or(args, "title", ""),
        .message = *message,
        .kind = dialog_kind(args),
        .ok_label = optional_or(args, "okLabel", std::move(ok_label)),
        .cancel_label = optional_or(args, "cancelLabel", std::move(cancel_label)),
    };
}

// A filter's name must be text when given (null counts as not given); filters that are not objects and extensions that
// are not text are skipped.
std::expected<std::vector<FileFilter>, DispatchFailure> file_filters(const Args& args, const nlohmann::json& list)
{
    std::vector<FileFilter> filters;
    if (!list.is_array()) {
        // A filters value that is not an array gives no filters, not an error.
        return filters;
    }
    for (const auto& filter : list) {
        if (!filter.is_object()) {
            continue;
        }
        FileFilter entry;
        if (const auto name = filter.find("name"); name != filter.end() && !name->is_null()) {
            if (!name->is_string()) {
                return std::unexpected(args.invalid("filters", invalid_type_text(*name, "a string")));
            }
            entry.name = name->get<std::string>();
        }
        // Extensions that are missing or not an array leave the filter with none, and it is still
        // added.
        if (const auto extensions = filter.find("extensions"); extensions != filter.end() && extensions->is_array()) {
            for (const auto& extension : *extensions) {
                if (extension.is_string()) {
                    entry.extensions.push_back(extension.get<std::string>());
                }
            }
        }
        filters.push_back(std::move(entry));
    }
    return filters;
}

}  // namespace

std::expected<MessageDialog, DispatchFailure> question_request(const Args& args)
{
    return dialog_request(args, "Yes", "No");
}

std::expected<MessageDialog, DispatchFailure> message_request(const Args& args)
{
    return dialog_request(args, "Ok", "Cancel");
}

std::expected<OpenFileDialog, DispatchFailure> file_dialog_request(const Args& args)
{
    const auto multiple = args.value("multiple");
    OpenFileDialog dialog{
        .title = optional_or(args, "title", ""),
        .filters = {},
        .multiple = multiple && multiple->get().is_boolean() && multiple->get().get<bool>(),
    };
    if (const auto filters = args.value("filters")) {
        auto read = file_filters(args, *filters);
        if (!read) {
            // A bad filter name fails the whole request, not just that filter.
            return std::unexpected(std::move(read.error()));
        }
        dialog.filters = std::move(*read);
    }
    return dialog;
}

}  // namespace quillbird::app
