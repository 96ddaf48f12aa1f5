/*
 * Turns JSON text into values and back, with failures raised as the records' own DecodingError.
 * Text passes through parse, then the decode functions check one value at a time; the string, bool
 * and object checks are the shared platform rules bound to that error type, while numbers get
 * stricter checks here.
 */
#include "messages/records/KeyedCoding.h"

#include <cmath>
#include <limits>

namespace pelliton::KeyedCoding {
nlohmann::json parse(std::string_view text) {
    try {
        // The parser keeps its own stack, so deeply nested input cannot exhaust the call stack.
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // The base exception is caught because the parser reports an overflowing number such as
        // 1e999 as out_of_range, not as a parse error.
        throw DecodingError(
            DecodingError::Case::dataCorrupted, "", std::string("not valid JSON: ") + error.what());
    }
}

std::string write(const nlohmann::json& value) {
    // The library's default handler would throw on invalid UTF-8; replacing lets such text be
    // written.
    return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

std::string decodeString(const nlohmann::json& value) {
    return platform::KeyedCoding::decodeString<DecodingError>(value);
}

bool decodeBool(const nlohmann::json& value) {
    return platform::KeyedCoding::decodeBool<DecodingError>(value);
}

std::int64_t decodeInteger(const nlohmann::json& value) {
    // Unsigned goes first because is_number_integer is also true for unsigned values, and a plain
    // conversion would wrap: 9223372036854775807 passes, 9223372036854775808 throws.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            throw DecodingError(
                DecodingError::Case::dataCorrupted, "", "number does not fit a 64-bit integer");
        }
        return std::int64_t(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // The parser turns integers beyond 64 bits into floating point, so no float is exact here.
    detail::failType("an integer");
}

double decodeDouble(const nlohmann::json& value) {
    // Integers count as numbers too, so 5 decodes as 5.0.
    if (!value.is_number()) detail::failType("a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
        throw DecodingError(DecodingError::Case::dataCorrupted, "", "number is out of range");
    }
    return number;
}

const nlohmann::json& requireObject(const nlohmann::json& value) {
    return platform::KeyedCoding::requireObject<DecodingError>(value);
}

namespace detail {
void failType(const std::string& expected) { platform::KeyedCoding::failType<DecodingError>(expected); }
}  // namespace detail
}  // namespace pelliton::KeyedCoding
