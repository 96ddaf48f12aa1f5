#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "messages/records/DecodingError.h"
#include "platform/Enum.h"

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
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class E>
concept RawValued = std::is_enum_v<E> && requires(E value) {
    { rawValue(value) } -> std::convertible_to<std::string_view>;
};

[[noreturn]] void failUnknownRawValue(std::string_view text);
[[noreturn]] void failType(const std::string& expected);
}  // namespace detail

/// A value of any coded type by the shared rules.
template <class T>
[[nodiscard]] T decode(const nlohmann::json& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return decodeString(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return decodeBool(value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return decodeInteger(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return decodeDouble(value);
    } else if constexpr (detail::RawValued<T>) {
        const std::string text = decodeString(value);
        const std::optional<T> found = platform::fromRaw<T>(text);
        if (!found) detail::failUnknownRawValue(text);
        return *found;
    } else if constexpr (detail::IsVector<T>::value) {
        if (!value.is_array()) detail::failType("an array");
        T elements;
        elements.reserve(value.size());
        for (std::size_t index = 0; index < value.size(); ++index) {
            try {
                elements.push_back(decode<typename T::value_type>(value[index]));
            } catch (const DecodingError& error) {
                throw error.inside("[" + std::to_string(index) + "]");
            }
        }
        return elements;
    } else {
        return readValue(value, static_cast<T*>(nullptr));
    }
}

/// A value of any coded type by the shared rules.
template <class T>
[[nodiscard]] nlohmann::json encode(const T& value) {
    if constexpr (detail::RawValued<T>) {
        return std::string(rawValue(value));
    } else if constexpr (detail::IsVector<T>::value) {
        nlohmann::json elements = nlohmann::json::array();
        for (const auto& element : value) elements.push_back(encode(element));
        return elements;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
        return nlohmann::json(value);
    } else {
        return writeValue(value);
    }
}

/// A required member: a missing key or null fails, and so does a value of the wrong kind.
template <class T>
[[nodiscard]] T required(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        throw DecodingError(DecodingError::Case::keyNotFound, std::string(key), "required key is missing");
    }
    if (found->is_null()) {
        throw DecodingError(DecodingError::Case::valueNotFound, std::string(key), "required value is null");
    }
    try {
        return decode<T>(*found);
    } catch (const DecodingError& error) {
        throw error.inside(key);
    }
}

/// An optional member: a missing key and null both give no value.
template <class T>
[[nodiscard]] std::optional<T> optional(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    try {
        return decode<T>(*found);
    } catch (const DecodingError& error) {
        throw error.inside(key);
    }
}

template <class T>
void put(nlohmann::json& object, const std::string& key, const T& value) {
    object[key] = encode(value);
}

/// Writes the key only when the value is present.
template <class T>
void putOptional(nlohmann::json& object, const std::string& key, const std::optional<T>& value) {
    if (value) object[key] = encode(*value);
}

/// A record of type T read from its text; throws `DecodingError`.
template <class T>
[[nodiscard]] T read(std::string_view text) {
    return decode<T>(parse(text));
}
}  // namespace pelliton::KeyedCoding
