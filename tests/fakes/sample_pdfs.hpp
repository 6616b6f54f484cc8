// Small, valid one-page PDFs built in code, so no binary sample is kept in the repository: the form a person fills
// in local runs and the "filled" result the stand-in service hands back.
#pragma once

#include <string>

namespace quillbird::fakes {

// A form with two empty text fields, "full_name" and "email".
std::string sample_form_pdf();

// The same form with both fields holding the stand-in account's values.
std::string filled_form_pdf();

}  // namespace quillbird::fakes
