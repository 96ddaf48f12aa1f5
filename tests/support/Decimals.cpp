/*
 * Turns literal text into decimals for the tests through platform::Decimal's own parser.
 */
#include "tests/support/Decimals.h"

#include <gtest/gtest.h>

platform::Decimal dec(std::string_view text) {
    const auto value = platform::Decimal::parse(text);
    if (!value) ADD_FAILURE() << "not a decimal: " << text;
    // ADD_FAILURE records the failure without leaving the function, so a value is still needed
    // here.
    return value.value_or(platform::Decimal{});
}
