#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/records/DecodingError.h"
#include "platform/Decimal.h"
#include "platform/Enum.h"

/// The JSON form of the engine records: field names as keys, enumerations as raw values, absent
/// optionals as no key. A decimal keeps its exact number text, so JSON that holds decimals must be
/// read with `KeyedCoding::parse` and written with `KeyedCoding::write`, never through a double.
namespace mirovan::KeyedCoding {
/// Parses JSON text, keeping the text of every number that has a fraction or an exponent.
/// Throws `DecodingError` (dataCorrupted) for text that is not JSON.
[[nodiscard]] nlohmann::json parse(std::string_view text);
/// Compact JSON with sorted keys; decimals written as their exact number text.
[[nodiscard]] std::string write(const nlohmann::json& value);

[[nodiscard]] nlohmann::json encodeDecimal(const platform::Decimal& value);
/// A JSON number read exactly from its text; throws `DecodingError` for anything else.
[[nodiscard]] platform::Decimal decodeDecimal(const nlohmann::json& value);
[[nodiscard]] double decodeDouble(const nlohmann::json& value);
[[nodiscard]] std::int64_t decodeInteger(const nlohmann::json& value);
[[nodiscard]] std::string decodeString(const nlohmann::json& value);
[[nodiscard]] bool decodeBool(const nlohmann::json& value);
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
}  // namespace detail

/// An enumeration's case from its raw value; unknown text fails as corrupted data.
template <detail::RawValued E>
[[nodiscard]] E decodeRaw(const nlohmann::json& value) {
    const std::string text = decodeString(value);
    const std::optional<E> found = platform::fromRaw<E>(text);
    if (!found) detail::failUnknownRawValue(text);
    return *found;
}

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
    } else if constexpr (std::is_same_v<T, platform::Decimal>) {
        return decodeDecimal(value);
    } else if constexpr (detail::RawValued<T>) {
        return decodeRaw<T>(value);
    } else if constexpr (detail::IsVector<T>::value) {
        if (!value.is_array()) {
            throw DecodingError(DecodingError::Case::typeMismatch, "", "expected an array");
        }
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
        T record{};
        from_json(value, record);
        return record;
    }
}

/// A value of any coded type by the shared rules.
template <class T>
[[nodiscard]] nlohmann::json encode(const T& value) {
    if constexpr (std::is_same_v<T, platform::Decimal>) {
        return encodeDecimal(value);
    } else if constexpr (detail::RawValued<T>) {
        return std::string(rawValue(value));
    } else if constexpr (detail::IsVector<T>::value) {
        nlohmann::json elements = nlohmann::json::array();
        for (const auto& element : value) elements.push_back(encode(element));
        return elements;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
        return nlohmann::json(value);
    } else {
        nlohmann::json record;
        to_json(record, value);
        return record;
    }
}

/// A required field: a missing key or null fails, and so does a value of the wrong kind.
template <class T>
[[nodiscard]] T required(const nlohmann::json& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        throw DecodingError(DecodingError::Case::keyNotFound, key, "no value for key \"" + key + "\"");
    }
    if (found->is_null()) {
        throw DecodingError(DecodingError::Case::valueNotFound, key, "null value for key \"" + key + "\"");
    }
    try {
        return decode<T>(*found);
    } catch (const DecodingError& error) {
        throw error.inside(key);
    }
}

/// An optional field: a missing key and null both give no value.
template <class T>
[[nodiscard]] std::optional<T> optional(const nlohmann::json& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    try {
        return decode<T>(*found);
    } catch (const DecodingError& error) {
        throw error.inside(key);
    }
}

/// Writes the key only when the value is present.
template <class T>
void encodeOptional(nlohmann::json& object, const std::string& key, const std::optional<T>& value) {
    if (value) object[key] = encode(*value);
}
}  // namespace mirovan::KeyedCoding
