#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Enum.h"

/// The rules every family of keyed (JSON) records shares: scalars, enumerations as raw values,
/// arrays element by element, required and optional members, failures that name the path.
/// A family supplies `Rules`:
///   `Error`: its decoding error, with the cases keyNotFound, valueNotFound, typeMismatch and
///            dataCorrupted, constructed from (case, path, text) and with `inside(component)`;
///   `decodeInteger`, `decodeDouble`: its own number rules;
///   `decodeRecord<T>`, `encodeRecord<T>`: any other type (its records);
///   `missingKeyText(key)`, `nullValueText(key)`: what a required member's failure says.
namespace platform::KeyedCoding {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class E>
concept RawValued = std::is_enum_v<E> && requires(E value) {
    { rawValue(value) } -> std::convertible_to<std::string_view>;
};

template <class Error>
[[noreturn]] void failType(const std::string& expected) {
    throw Error(Error::Case::typeMismatch, "", "expected " + expected);
}

template <class Error>
[[noreturn]] void failUnknownRawValue(std::string_view text) {
    throw Error(Error::Case::dataCorrupted, "", "unknown raw value \"" + std::string(text) + "\"");
}

template <class Error>
[[nodiscard]] std::string decodeString(const nlohmann::json& value) {
    if (!value.is_string()) failType<Error>("a string");
    return value.get<std::string>();
}

template <class Error>
[[nodiscard]] bool decodeBool(const nlohmann::json& value) {
    if (!value.is_boolean()) failType<Error>("a Boolean");
    return value.get<bool>();
}

/// The value itself when it is an object.
template <class Error>
const nlohmann::json& requireObject(const nlohmann::json& value) {
    if (!value.is_object()) failType<Error>("an object");
    return value;
}

/// An enumeration's case from its raw value; unknown text fails as corrupted data.
template <class Error, RawValued E>
[[nodiscard]] E decodeRaw(const nlohmann::json& value) {
    const std::string text = decodeString<Error>(value);
    const std::optional<E> found = platform::fromRaw<E>(text);
    if (!found) failUnknownRawValue<Error>(text);
    return *found;
}

template <class Rules, class T>
[[nodiscard]] T decode(const nlohmann::json& value) {
    using Error = typename Rules::Error;
    if constexpr (std::is_same_v<T, std::string>) {
        return decodeString<Error>(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return decodeBool<Error>(value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return Rules::decodeInteger(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return Rules::decodeDouble(value);
    } else if constexpr (RawValued<T>) {
        return decodeRaw<Error, T>(value);
    } else if constexpr (IsVector<T>::value) {
        if (!value.is_array()) failType<Error>("an array");
        T elements;
        elements.reserve(value.size());
        for (std::size_t index = 0; index < value.size(); ++index) {
            try {
                elements.push_back(decode<Rules, typename T::value_type>(value[index]));
            } catch (const Error& error) {
                throw error.inside("[" + std::to_string(index) + "]");
            }
        }
        return elements;
    } else {
        return Rules::template decodeRecord<T>(value);
    }
}

template <class Rules, class T>
[[nodiscard]] nlohmann::json encode(const T& value) {
    if constexpr (RawValued<T>) {
        return std::string(rawValue(value));
    } else if constexpr (IsVector<T>::value) {
        nlohmann::json elements = nlohmann::json::array();
        for (const auto& element : value) elements.push_back(encode<Rules>(element));
        return elements;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
        return nlohmann::json(value);
    } else {
        return Rules::encodeRecord(value);
    }
}

/// A required member: a missing key or null fails, and so does a value of the wrong kind.
template <class Rules, class T, class Key>
[[nodiscard]] T required(const nlohmann::json& object, const Key& key) {
    using Error = typename Rules::Error;
    const auto found = object.find(key);
    if (found == object.end()) {
        throw Error(Error::Case::keyNotFound, std::string(key), Rules::missingKeyText(key));
    }
    if (found->is_null()) {
        throw Error(Error::Case::valueNotFound, std::string(key), Rules::nullValueText(key));
    }
    try {
        return decode<Rules, T>(*found);
    } catch (const Error& error) {
        throw error.inside(key);
    }
}

/// An optional member: a missing key and null both give no value.
template <class Rules, class T, class Key>
[[nodiscard]] std::optional<T> optional(const nlohmann::json& object, const Key& key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    try {
        return decode<Rules, T>(*found);
    } catch (const typename Rules::Error& error) {
        throw error.inside(key);
    }
}

/// Writes the key only when the value is present (absent optionals are no key, never null).
template <class Rules, class T>
void encodeOptional(nlohmann::json& object, const std::string& key, const std::optional<T>& value) {
    if (value) object[key] = encode<Rules>(*value);
}
}  // namespace platform::KeyedCoding
