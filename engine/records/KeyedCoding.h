#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "engine/records/DecodingError.h"
#include "platform/Decimal.h"
#include "platform/KeyedCoding.h"

/// The JSON form of the engine records: field names as keys, enumerations as raw values, absent
/// optionals as no key. A decimal keeps its exact number text, so JSON that holds decimals must be
/// read with `KeyedCoding::parse` and written with `KeyedCoding::write`, never through a double.
namespace mirovan::KeyedCoding {
/// Parses JSON text, keeping the text of every number that has a fraction or an exponent.
/// Throws `DecodingError` (dataCorrupted) for text that is not JSON.
[[nodiscard]] nlohmann::json parse(std::string_view text);
/// Compact JSON with sorted keys; decimals written as their exact number text.
[[nodiscard]] std::string write(const nlohmann::json& value);

/// Writes the text `write` makes to a stream through one buffer. An object or array can be
/// written member by member, so a large value never has to exist as JSON values all at once;
/// the caller keeps the keys in sorted order.
class Writer {
public:
    explicit Writer(std::ostream& stream) : m_stream(stream) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void value(const nlohmann::json& value);
    /// A member's key with its colon.
    void key(const std::string& key);
    /// A bracket, brace or comma between the members written.
    void punctuation(char mark);
    /// Hands what the buffer holds to the stream; also call it before the writer goes away.
    void flush();

private:
    void flushWhenFull();

    std::ostream& m_stream;
    std::string m_buffer;
};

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
/// The engine's part of the shared rules: exact decimals, records through from_json/to_json.
struct Rules {
    using Error = DecodingError;

    static std::int64_t decodeInteger(const nlohmann::json& value) {
        return KeyedCoding::decodeInteger(value);
    }
    static double decodeDouble(const nlohmann::json& value) { return KeyedCoding::decodeDouble(value); }

    template <class T>
    static T decodeRecord(const nlohmann::json& value) {
        if constexpr (std::is_same_v<T, platform::Decimal>) {
            return decodeDecimal(value);
        } else {
            T record{};
            from_json(value, record);
            return record;
        }
    }

    template <class T>
    static nlohmann::json encodeRecord(const T& value) {
        if constexpr (std::is_same_v<T, platform::Decimal>) {
            return encodeDecimal(value);
        } else {
            nlohmann::json record;
            to_json(record, value);
            return record;
        }
    }

    static std::string missingKeyText(const std::string& key) { return "no value for key \"" + key + "\""; }
    static std::string nullValueText(const std::string& key) { return "null value for key \"" + key + "\""; }
};
}  // namespace detail

/// An enumeration's case from its raw value; unknown text fails as corrupted data.
template <platform::KeyedCoding::RawValued E>
[[nodiscard]] E decodeRaw(const nlohmann::json& value) {
    return platform::KeyedCoding::decodeRaw<DecodingError, E>(value);
}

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

/// A required field: a missing key or null fails, and so does a value of the wrong kind.
template <class T>
[[nodiscard]] T required(const nlohmann::json& object, const std::string& key) {
    return platform::KeyedCoding::required<detail::Rules, T>(object, key);
}

/// An optional field: a missing key and null both give no value.
template <class T>
[[nodiscard]] std::optional<T> optional(const nlohmann::json& object, const std::string& key) {
    return platform::KeyedCoding::optional<detail::Rules, T>(object, key);
}

/// Writes the key only when the value is present.
template <class T>
void encodeOptional(nlohmann::json& object, const std::string& key, const std::optional<T>& value) {
    platform::KeyedCoding::encodeOptional<detail::Rules>(object, key, value);
}
}  // namespace mirovan::KeyedCoding
