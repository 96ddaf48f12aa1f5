#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {
/// One value of a property list (XML or binary), read from untrusted bytes.
///
/// Dictionaries keep their entries in the order the reader met them; a lookup takes the first
/// entry of a key. Integers are signed 64-bit (the reader hands larger unsigned values back as
/// their two's-complement reading); dates are seconds since 2001-01-01 00:00:00 UTC, absent when
/// the reader could not represent them.
class PropertyList {
public:
    /// A UID of a keyed archive: an index into its object table.
    struct UID {
        std::uint64_t value = 0;
        friend bool operator==(const UID&, const UID&) = default;
    };
    /// A date value; no seconds when it lay outside what the reader can hold (about 1932-2069).
    struct Date {
        std::optional<double> seconds{};
        friend bool operator==(const Date&, const Date&) = default;
    };
    using Array = std::vector<PropertyList>;
    using Dictionary = std::vector<std::pair<std::string, PropertyList>>;
    using Data = std::vector<std::uint8_t>;
    using Value = std::variant<bool, std::int64_t, double, std::string, Data, Date, UID, Array, Dictionary>;

    /// The largest input the reader accepts.
    static constexpr std::size_t maxBytes = 64 * 1024 * 1024;
    /// The deepest nesting of arrays and dictionaries accepted.
    static constexpr std::size_t maxDepth = 256;
    /// The most values the binary form may expand to once shared objects are copied.
    static constexpr std::size_t maxExpandedValues = 1024 * 1024;
    /// The most data and string bytes the binary form may expand to the same way.
    static constexpr std::size_t maxExpandedBytes = 4 * maxBytes;

    /// Reads an XML or binary property list; no value for anything else, for input over
    /// `maxBytes`, and for nesting deeper than `maxDepth`.
    [[nodiscard]] static std::optional<PropertyList> parse(std::span<const std::uint8_t> bytes);

    explicit PropertyList(Value value) : m_value(std::move(value)) {}

    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] const bool* boolean() const { return std::get_if<bool>(&m_value); }
    [[nodiscard]] const std::int64_t* integer() const { return std::get_if<std::int64_t>(&m_value); }
    [[nodiscard]] const double* real() const { return std::get_if<double>(&m_value); }
    [[nodiscard]] const std::string* string() const { return std::get_if<std::string>(&m_value); }
    [[nodiscard]] const Data* data() const { return std::get_if<Data>(&m_value); }
    [[nodiscard]] const Date* date() const { return std::get_if<Date>(&m_value); }
    [[nodiscard]] const UID* uid() const { return std::get_if<UID>(&m_value); }
    [[nodiscard]] const Array* array() const { return std::get_if<Array>(&m_value); }
    [[nodiscard]] const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_value); }
    /// The value under `key` of a dictionary; null for a missing key or another kind of value.
    [[nodiscard]] const PropertyList* find(std::string_view key) const;

    friend bool operator==(const PropertyList&, const PropertyList&) = default;

private:
    Value m_value;
};

/// Checks a binary property list before a recursive reader sees it: the trailer, the offset
/// table, every object's extent and every reference, walked without recursion. False for
/// anything malformed, for a reference cycle, for nesting deeper than `maxDepth` and for
/// shared objects that would expand past `maxExpandedValues` or `maxExpandedBytes`.
[[nodiscard]] bool isWellFormedBinaryPropertyList(std::span<const std::uint8_t> bytes,
                                                  std::size_t maxDepth = PropertyList::maxDepth);
}  // namespace platform
