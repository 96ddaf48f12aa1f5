/*
 * Holds one statement argument as a tagged variant and makes it usable as a key in hashed
 * containers. Values are built through the named factories, and kind() tells which getter fits; a
 * getter for another case throws std::bad_variant_access.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "platform/HashAll.h"

namespace pelliton {
/// One argument of a statement: an integer, a real, a text or SQL NULL.
class SQLiteValue {
public:
    enum class Case { integer, real, text, null };

    [[nodiscard]] static SQLiteValue integer(std::int64_t value) { return SQLiteValue(value); }
    [[nodiscard]] static SQLiteValue real(double value) { return SQLiteValue(value); }
    [[nodiscard]] static SQLiteValue text(std::string value) { return SQLiteValue(std::move(value)); }
    [[nodiscard]] static SQLiteValue null() { return SQLiteValue(std::monostate{}); }

    // The variant index is cast straight to Case, so the enumerators and the alternatives of
    // Storage must keep the same order: a string is alternative 2, and so is Case::text.
    [[nodiscard]] Case kind() const { return static_cast<Case>(m_value.index()); }
    /// The payload of the matching case.
    [[nodiscard]] std::int64_t integerValue() const { return std::get<std::int64_t>(m_value); }
    [[nodiscard]] double realValue() const { return std::get<double>(m_value); }
    [[nodiscard]] const std::string& textValue() const { return std::get<std::string>(m_value); }

    // The alternatives must match before the payloads are compared, so integer 1 and real 1.0 are
    // different values.
    friend bool operator==(const SQLiteValue&, const SQLiteValue&) = default;

private:
    using Storage = std::variant<std::int64_t, double, std::string, std::monostate>;
    explicit SQLiteValue(Storage value) : m_value(std::move(value)) {}
    Storage m_value;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::SQLiteValue> {
    // The leading number feeds the case into the hash, in line with equality, which also tells
    // integer 1 from real 1.0.
    std::size_t operator()(const pelliton::SQLiteValue& value) const noexcept {
        switch (value.kind()) {
            case pelliton::SQLiteValue::Case::integer: return platform::hashAll(0, value.integerValue());
            case pelliton::SQLiteValue::Case::real: return platform::hashAll(1, value.realValue());
            case pelliton::SQLiteValue::Case::text: return platform::hashAll(2, value.textValue());
            case pelliton::SQLiteValue::Case::null: return platform::hashAll(3);
        }
        return 0;
    }
};
