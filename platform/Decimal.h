#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {
/// An arithmetic result that does not fit a `Decimal`.
class DecimalOverflow : public std::overflow_error {
public:
    DecimalOverflow() : std::overflow_error("decimal overflow") {}
};

/// An exact base-10 number: a 128-bit integer mantissa times 10^-scale.
///
/// Equality, ordering and hashing are by value (1.5 == 1.50); the scale is kept for
/// formatting. Checked operations (`adding`, `subtracting`, `multiplying`) give no value
/// when the result does not fit; the operators throw `DecimalOverflow` instead. Nothing
/// ever wraps around.
class Decimal {
public:
    using Mantissa = __int128;
    static constexpr int maxScale = 38;

    enum class Rounding { halfToEven, halfAwayFromZero, towardZero };
    enum class Grouping { none, thousands };

    constexpr Decimal() = default;
    /// A whole number.
    constexpr Decimal(std::int64_t value) : m_mantissa(value) {}  // NOLINT: implicit on purpose

    /// `mantissa` × 10^-`scale`; no value when the scale is outside 0…38.
    [[nodiscard]] static std::optional<Decimal> fromParts(Mantissa mantissa, int scale);
    /// Reads `[-]digits[.digits]` (ASCII digits only, at least one digit); no value for
    /// anything else or for a number that does not fit.
    [[nodiscard]] static std::optional<Decimal> parse(std::string_view text);

    [[nodiscard]] Mantissa mantissa() const noexcept { return m_mantissa; }
    [[nodiscard]] int scale() const noexcept { return m_scale; }
    [[nodiscard]] bool isZero() const noexcept { return m_mantissa == 0; }
    [[nodiscard]] bool isNegative() const noexcept { return m_mantissa < 0; }
    [[nodiscard]] int sign() const noexcept { return (m_mantissa > 0) - (m_mantissa < 0); }

    [[nodiscard]] std::optional<Decimal> adding(const Decimal& other) const;
    [[nodiscard]] std::optional<Decimal> subtracting(const Decimal& other) const;
    [[nodiscard]] std::optional<Decimal> multiplying(const Decimal& other) const;
    /// The same value at a larger scale (1.5 → 1.500), or no value when it does not fit.
    [[nodiscard]] std::optional<Decimal> withScale(int scale) const;

    [[nodiscard]] Decimal negated() const;
    [[nodiscard]] Decimal magnitude() const;
    /// Rounded to at most `places` fraction digits; a value with fewer keeps its scale.
    [[nodiscard]] Decimal rounded(int places, Rounding rule = Rounding::halfToEven) const;
    /// The same value with trailing fraction zeros removed.
    [[nodiscard]] Decimal normalized() const;

    /// Plain text with the kept scale: "-1234.50".
    [[nodiscard]] std::string toString() const;
    /// Text with exactly `places` fraction digits, rounded by `rule`, optionally grouped
    /// by three with ",": "1,234.50".
    [[nodiscard]] std::string formatted(int places, Grouping grouping = Grouping::none,
                                        Rounding rule = Rounding::halfToEven) const;
    /// Text with at least `minimumPlaces` fraction digits and every one the value was written
    /// with, so nothing is rounded: 1.5 → "1.50", -2.805 → "-2.805" for 2 places.
    [[nodiscard]] std::string formattedUnrounded(int minimumPlaces, Grouping grouping = Grouping::none) const;
    [[nodiscard]] double toDouble() const;

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a) { return a.negated(); }
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }

    friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
        return compare(a, b) <=> 0;
    }

    [[nodiscard]] std::size_t hash() const noexcept;

private:
    constexpr Decimal(Mantissa mantissa, int scale) : m_mantissa(mantissa), m_scale(scale) {}
    static int compare(const Decimal& a, const Decimal& b);

    Mantissa m_mantissa = 0;
    int m_scale = 0;
};
}  // namespace platform

template <>
struct std::hash<platform::Decimal> {
    std::size_t operator()(const platform::Decimal& value) const noexcept { return value.hash(); }
};
