/*
 * Converts PdfSource values to and from their kebab-case names through one table, so both
 * directions stay in step. Both lookups walk the five entries in turn. An unknown name gives
 * nothing, and a value missing from the table gives an empty view.
 */
#include "pdf_intake/pdf_source.hpp"

#include <array>
#include <utility>

namespace quillbird::pdf_intake {

namespace {

// An enumerator without a row here converts to an empty name and can never be parsed back.
constexpr std::array<std::pair<PdfSource, std::string_view>, 5> kNames = {{
    {PdfSource::DragDrop, "drag-drop"},
    {PdfSource::FilePicker, "file-picker"},
    {PdfSource::FileAssociation, "file-association"},
    {PdfSource::SingleInstance, "single-instance"},
    {PdfSource::DriveOpenWith, "drive-open-with"},
}};

}  // namespace

std::string_view pdf_source_name(PdfSource source)
{
    for (const auto& [value, name] : kNames) {
        if (value == source) {
            return name;
        }
    }
    return {};
}

std::optional<PdfSource> pdf_source_from_name(std::string_view name)
{
    for (const auto& [value, known] : kNames) {
        if (known == name) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace quillbird::pdf_intake
