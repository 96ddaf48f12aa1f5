#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "messages/records/DecodingError.h"
#include "platform/KeyedCoding.h"

/// The keyed (JSON) form of the exhibit records: field names as keys, enumerations as raw values,
/// dates as seconds since 2001-01-01 UTC, absent optionals as no key (never null). Reading is
/// strict: nothing is defaulted or repaired unless a record's own rule says so, and a failure
/// names the path to the member.
namespace pelliton::KeyedCoding {
/// Parses JSON text; text that is not JSON (invalid UTF-8 included) throws `DecodingError`.
[[nodiscard]] nlohmann::json parse(std::string_view text);
/// Compact JSON with sorted keys; invalid UTF-8 in a text is written as U+FFFD.
[[nodiscard]] std::string write(const nlohmann::json& value);

[[nodiscard]] std::string decodeString(const nlohmann::json& value);
[[nodiscard]] bool decodeBool(const nlohmann::json& value);
/// A JSON integer inside the signed 64-bit range; a fraction, an exponent form or a string fails.
[[nodiscard]] std::int64_t decodeInteger(const nlohmann::json& value);
/// Any finite JSON number (dates and durations).
[[nodiscard]] double decodeDouble(const nlohmann::json& value);
/// The value itself when it is an object; throws `DecodingError` otherwise.
const nlohmann::json& requireObject(const nlohmann::json& value);

namespace detail {
[[noreturn]] void failType(const std::string& expected);

/// The exhibit records' part of the shared rules: records through readValue/writeValue.
struct Rules {
    using Error = DecodingError;

    static std::int64_t decodeInteger(const nlohmann::json& value) {
        return KeyedCoding::decodeInteger(value);
    }
    static double decodeDouble(const nlohmann::json& value) { return KeyedCoding::decodeDouble(value); }

    template <class T>
    static T decodeRecord(const nlohmann::json& value) {
        return readValue(value, static_cast<T*>(nullptr));
    }

    template <class T>
    static nlohmann::json encodeRecord(const T& value) {
        return writeValue(value);
    }

    static std::string missingKeyText(std::string_view /*key*/) { return "required key is missing"; }
    static std::string nullValueText(std::string_view /*key*/) { return "required value is null"; }
};
}  // namespace detail

/// A value of any coded type by the shared rules.
template <class T>
[[nodiscard]] T decode(const nlohmann::json& value) {
    return platform::KeyedCoding::decode<detail::Rules, T>(value);
}

/// A value of any coded type by the shared rules.
template <class T>
[[nodiscard]] nlohmann::json encode(const T& value) {
    return platform::KeyedCoding::encode<detail::Rules>(value);
}

/// A required member: a missing key or null fails, and so does a value of the wrong kind.
template <class T>
[[nodiscard]] T required(const nlohmann::json& object, std::string_view key) {
    return platform::KeyedCoding::required<detail::Rules, T>(object, key);
}

/// An optional member: a missing key and null both give no value.
template <class T>
[[nodiscard]] std::optional<T> optional(const nlohmann::json& object, std::string_view key) {
    return platform::KeyedCoding::optional<detail::Rules, T>(object, key);
}

template <class T>
void put(nlohmann::json& object, const std::string& key, const T& value) {
    object[key] = encode(value);
}

/// Writes the key only when the value is present.
template <class T>
void putOptional(nlohmann::json& object, const std::string& key, const std::optional<T>& value) {
    platform::KeyedCoding::encodeOptional<detail::Rules>(object, key, value);
}

/// A record of type T read from its text; throws `DecodingError`.
template <class T>
[[nodiscard]] T read(std::string_view text) {
    return decode<T>(parse(text));
}
}  // namespace pelliton::KeyedCoding
