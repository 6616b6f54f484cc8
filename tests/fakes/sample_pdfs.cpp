#include "fakes/sample_pdfs.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace quillbird::fakes {

namespace {

struct TextField
{
    std::string_view name;
    std::string_view label;
    std::string_view value;  // empty: the field is blank
    int y;                   // baseline of the row, in points from the bottom of the page
};

// Writes the objects as "N 0 obj … endobj" (N counting from 1), then the cross-reference table with the byte
// offset of each object, and the trailer whose root is object 1.
std::string assembled_pdf(const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";  // the binary comment marks the file as binary to tools
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref_offset = pdf.size();
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (const std::size_t offset : offsets) {
        pdf += fmt::format("{:010} 00000 n \n", offset);  // every entry is exactly 20 bytes
    }
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref_offset);
    return pdf;
}

std::string page_content(const std::vector<TextField>& fields)
{
    std::string content = "BT /Helv 18 Tf 72 740 Td (Quillbird sample form) Tj ET\n";
    for (const TextField& field : fields) {
        content += fmt::format("BT /Helv 12 Tf 72 {} Td ({}) Tj ET\n", field.y, field.label);
    }
    return content;
}

// Objects: 1 catalog, 2 page tree, 3 page, 4 font, 5 page content, 6… one widget per field.
std::string form_pdf(const std::vector<TextField>& fields)
{
    std::string field_refs;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        field_refs += fmt::format("{}{} 0 R", i == 0 ? "" : " ", i + 6);
    }
    const std::string content = page_content(fields);
    std::vector<std::string> objects{
        fmt::format("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [{}] /NeedAppearances true "
                    "/DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 4 0 R >> >> >> >>",
                    field_refs),
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /Helv 4 0 R >> >> "
                    "/Contents 5 0 R /Annots [{}] >>",
                    field_refs),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content),
    };
    for (const TextField& field : fields) {
        objects.push_back(fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /P 3 0 R /T ({}) /TU ({}) "
                                      "/Rect [180 {} 480 {}] /DA (/Helv 12 Tf 0 g) /MK << /BC [0.5 0.5 0.5] >>{} >>",
                                      field.name,
                                      field.label,
                                      field.y - 6,
                                      field.y + 14,
                                      field.value.empty() ? "" : fmt::format(" /V ({})", field.value)));
    }
    return assembled_pdf(objects);
}

}  // namespace

std::string sample_form_pdf()
{
    return form_pdf({{"full_name", "Full name", "", 680}, {"email", "E-mail", "", 640}});
}

std::string filled_form_pdf()
{
    return form_pdf({{"full_name", "Full name", "Test User", 680}, {"email", "E-mail", "test.user@example.com", 640}});
}

}  // namespace quillbird::fakes
