// Assertions on the error values commands answer.
#pragma once

#include "error/app_error.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace quillbird::testing {

// A "state" error with exactly this message, no diagnostic and no retryable status.
template <typename T>
void expect_state_error(const Result<T>& result, std::string_view message)
{
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::State);
    EXPECT_EQ(result.error().message(), message);
    EXPECT_EQ(result.error().diagnostic(), std::nullopt);
    EXPECT_EQ(result.error().retryable_status(), std::nullopt);
}

}  // namespace quillbird::testing
