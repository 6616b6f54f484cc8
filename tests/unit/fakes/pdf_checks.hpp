// Structural checks of a classic-xref PDF: what a reader needs to open the file at all.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstddef>
#include <string>

namespace quillbird::fakes {

// The header, then: startxref names the table, and every in-use entry of the table points at "N 0 obj" of its
// own object number.
inline void expect_valid_pdf(const std::string& pdf)
{
    ASSERT_TRUE(pdf.starts_with("%PDF-"));
    ASSERT_TRUE(pdf.ends_with("%%EOF\n"));
    const std::size_t startxref = pdf.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    const std::size_t table = std::stoul(pdf.substr(startxref + 10));
    ASSERT_EQ(pdf.compare(table, 5, "xref\n"), 0) << "startxref points at " << pdf.substr(table, 10);
    std::size_t position = table + 5;
    const std::size_t line_end = pdf.find('\n', position);
    const std::string subsection = pdf.substr(position, line_end - position);
    ASSERT_EQ(subsection.substr(0, 2), "0 ");
    const std::size_t count = std::stoul(subsection.substr(2));
    position = line_end + 1;
    for (std::size_t number = 0; number < count; ++number, position += 20) {
        const std::string entry = pdf.substr(position, 20);
        ASSERT_EQ(entry.size(), 20U);
        if (entry[17] == 'n') {
            const std::string expected = fmt::format("{} 0 obj", number);
            EXPECT_EQ(pdf.compare(std::stoul(entry.substr(0, 10)), expected.size(), expected), 0)
                << "object " << number;
        }
    }
    EXPECT_EQ(pdf.compare(position, 8, "trailer\n"), 0);
    EXPECT_NE(pdf.find(fmt::format("/Size {}", count), position), std::string::npos);
}

}  // namespace quillbird::fakes
