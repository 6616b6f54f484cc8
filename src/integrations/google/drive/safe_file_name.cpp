#include "integrations/google/drive/safe_file_name.hpp"

#include "pdf_intake/pdf_path.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace quillbird::integrations::google::drive {
namespace {

constexpr char kReplacement = '_';
constexpr std::string_view kRefusedByWindows = "<>:\"/\\|?*";
constexpr std::size_t kMaxKeptExtensionBytes = 16;

constexpr std::array<std::string_view, 4> kReservedNames = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> kReservedNumberedNames = {"COM", "LPT"};

// Controls (C0, DEL and C1) and what Windows refuses in a name.
bool is_refused(std::uint32_t code)
{
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
        return true;
    }
    return code < 0x80 && kRefusedByWindows.find(static_cast<char>(code)) != std::string_view::npos;
}

std::string replace_unsafe_characters(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        const auto character = text::decode_utf8_at(name, 0);
        const std::size_t length = character ? character->length : 1;
        if (!character || is_refused(character->code)) {
            out += kReplacement;
        } else {
            out.append(name.substr(0, length));
        }
        name.remove_prefix(length);
    }
    return out;
}

// Windows drops them, so "a.pdf." and "a.pdf" would be one file there.
void trim_trailing_dots_and_spaces(std::string& name)
{
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
}

// Windows reads "CON.pdf" or "com1 .pdf" as a device, whatever the extension.
bool is_reserved_on_windows(std::string_view name)
{
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    const auto matches = [base](std::string_view reserved) {
        return text::iequals_ascii(base, reserved);
    };
    if (std::any_of(kReservedNames.begin(), kReservedNames.end(), matches)) {
        return true;
    }
    return base.size() == 4 && base[3] >= '0' && base[3] <= '9'
           && std::any_of(kReservedNumberedNames.begin(),
                          kReservedNumberedNames.end(),
                          [base](std::string_view prefix) { return text::iequals_ascii(base.substr(0, 3), prefix); });
}

// The longest start of `text` of at most `limit` bytes that ends on a character boundary.
std::string_view cut_on_character_boundary(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0U) == 0x80U) {
        --end;
    }
    return text.substr(0, end);
}

std::string shorten(const std::string& name)
{
    if (name.size() <= kMaxFileNameBytes) {
        return name;
    }
    const auto dot = name.rfind('.');
    const bool keeps_extension = dot != std::string::npos && dot != 0 && name.size() - dot <= kMaxKeptExtensionBytes;
    const std::string_view extension = keeps_extension ? std::string_view(name).substr(dot) : std::string_view();
    const std::string_view stem = std::string_view(name).substr(0, keeps_extension ? dot : name.size());
    std::string shortened(cut_on_character_boundary(stem, kMaxFileNameBytes - extension.size()));
    shortened += extension;
    return shortened;
}

}  // namespace

std::string safe_file_name(std::string_view name)
{
    std::string safe = replace_unsafe_characters(name);
    trim_trailing_dots_and_spaces(safe);
    if (is_reserved_on_windows(safe)) {
        safe.insert(safe.begin(), kReplacement);
    }
    return shorten(safe);
}

Result<std::string> safe_pdf_file_name(std::string_view name)
{
    std::string safe = safe_file_name(name);
    if (!pdf_intake::has_pdf_extension(safe)) {
        return fail(AppError::io_message(std::string(pdf_intake::kOnlyPdfMessage)));
    }
    return safe;
}

}  // namespace quillbird::integrations::google::drive
