/*
 * Checks that the generated sample PDFs pass the structural checks and carry the expected form
 * fields: two empty text fields in the sample form, and both fields holding values in the filled
 * one.
 */
#include "fakes/sample_pdfs.hpp"

#include "pdf_checks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillbird::fakes {
namespace {

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search resumes one past each hit, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(SamplePdfs, SampleFormIsAValidPdfWithTwoEmptyTextFields)
{
    const std::string pdf = sample_form_pdf();
    expect_valid_pdf(pdf);
    EXPECT_NE(pdf.find("/AcroForm << /Fields [6 0 R 7 0 R]"), std::string::npos);
    EXPECT_EQ(occurrences(pdf, "/FT /Tx"), 2U);
    // No "/V (" anywhere means neither field holds a value yet.
    EXPECT_EQ(occurrences(pdf, "/V ("), 0U);
}

TEST(SamplePdfs, FilledFormIsAValidPdfWithBothFieldsHoldingValues)
{
    const std::string pdf = filled_form_pdf();
    expect_valid_pdf(pdf);
    EXPECT_NE(pdf.find("/T (full_name)"), std::string::npos);
    EXPECT_NE(pdf.find("/V (Test User)"), std::string::npos);
    EXPECT_NE(pdf.find("/V (test.user@example.com)"), std::string::npos);
}

}  // namespace
}  // namespace quillbird::fakes
