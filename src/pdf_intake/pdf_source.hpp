// How a PDF reached the application; its kebab-case name is both its JSON form and its text in log lines.
#pragma once

#include <optional>
#include <string_view>

namespace quillbird::pdf_intake {

enum class PdfSource
{
    DragDrop,
    FilePicker,
    FileAssociation,
    SingleInstance,
    DriveOpenWith,
};

std::string_view pdf_source_name(PdfSource source);

// Exact, case-sensitive match of one of the five names.
std::optional<PdfSource> pdf_source_from_name(std::string_view name);

}  // namespace quillbird::pdf_intake
