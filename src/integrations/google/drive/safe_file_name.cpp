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

constexpr std::array<std::string_view, 6> kReservedNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> kReservedNumberedNames = {"COM", "LPT"};
// Windows takes the superscript digits one to three of ISO 8859-1 (U+00B9, U+00B2, U+00B3, here in UTF-8) for
// port numbers too.
constexpr std::array<std::string_view, 3> kSuperscriptDigits = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

// Characters that draw nothing or reorder what follows, so a name would show as another: bidirectional marks,
// embeddings, overrides and isolates, the zero-width space, the byte order mark, line and paragraph separators. The
// zero-width non-joiner and joiner (U+200C, U+200D) stay: they are parts of Persian and Indic words and of emoji.
bool is_invisible_or_reordering(std::uint32_t code)
{
    return code == 0x061C || code == 0x200B || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E)
           || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// Unicode's noncharacters: U+FDD0 to U+FDEF and the last two code points of every plane.
bool is_noncharacter(std::uint32_t code)
{
    return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFEU) == 0xFFFEU;
}

// Controls (C0, DEL and C1), what Windows refuses in a name, and what would make a name show as another.
bool is_refused(std::uint32_t code)
{
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || is_invisible_or_reordering(code) || is_noncharacter(code)) {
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

bool is_port_number(std::string_view text)
{
    return (text.size() == 1 && text[0] >= '0' && text[0] <= '9')
           || std::find(kSuperscriptDigits.begin(), kSuperscriptDigits.end(), text) != kSuperscriptDigits.end();
}

// Windows reads "CON.pdf", "com1 .pdf" or "conout$.pdf" as a device, whatever the extension.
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
    return base.size() > 3 && is_port_number(base.substr(3))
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
    // Checked on the cut name, which is the one saved: cutting can end the base name at a device name, and a
    // cut without an extension can end in a dot or space.
    safe = shorten(safe);
    trim_trailing_dots_and_spaces(safe);
    if (is_reserved_on_windows(safe)) {
        // The leading "_" survives a second cut, which only shortens the end.
        safe = shorten(std::string(1, kReplacement) + safe);
        trim_trailing_dots_and_spaces(safe);
    }
    return safe;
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
