#include "messages/merge/MergeSupport.h"

#include <charconv>
#include <cmath>

namespace pelliton::MergeSupport {
namespace {
std::string nonFiniteText(double value) {
    if (std::isnan(value)) return "nan";
    return value < 0 ? "-inf" : "inf";
}
}  // namespace

std::string roundedIntegerText(double value) {
    if (!std::isfinite(value)) return nonFiniteText(value);
    // Every finite double fits in fixed form: at most 309 integer digits or 324 decimals and a sign.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::round(value) + 0.0, std::chars_format::fixed, 0);
    return std::string(buffer, result.ptr);
}

std::string shortestDecimalText(double value) {
    if (!std::isfinite(value)) return nonFiniteText(value);
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}
}  // namespace pelliton::MergeSupport
