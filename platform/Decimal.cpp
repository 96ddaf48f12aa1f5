#include "platform/Decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace platform {
namespace {
using Mantissa = Decimal::Mantissa;
using Unsigned = unsigned __int128;

constexpr Mantissa maxMantissa = std::numeric_limits<Mantissa>::max();
constexpr Mantissa minMantissa = std::numeric_limits<Mantissa>::min();

// Indexed by exponent, 0 to 38. 10^38 is the largest power of ten a signed 128-bit integer holds,
// which is also why scales stop there.
constexpr std::array<Mantissa, 39> powersOfTen = [] {
    std::array<Mantissa, 39> powers{};
    Mantissa value = 1;
    for (auto& power : powers) {
        power = value;
        // The last entry skips this step: 10^39 would overflow, and overflow in a constant
        // expression does not compile.
        if (&power != &powers.back()) value *= 10;
    }
    return powers;
}();

std::optional<Mantissa> checkedMultiply(Mantissa a, Mantissa b) {
    Mantissa result;
    if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
    return result;
}

std::optional<Mantissa> checkedAdd(Mantissa a, Mantissa b) {
    Mantissa result;
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

/// Scales `value` up by 10^`places`, or no value when that does not fit.
std::optional<Mantissa> scaleUp(Mantissa value, int places) {
    if (places < 0 || places > Decimal::maxScale) return std::nullopt;
    return checkedMultiply(value, powersOfTen[places]);
}

/// `value` ÷ 10^`places` as an integer, rounded by `rule`.
Mantissa divideRounded(Mantissa value, int places, Decimal::Rounding rule) {
    if (places <= 0) return value;
    if (places > Decimal::maxScale) return 0;
    const Mantissa divisor = powersOfTen[places];
    Mantissa quotient = value / divisor;
    const Mantissa remainder = value % divisor;
    if (remainder == 0 || rule == Decimal::Rounding::towardZero) return quotient;
    // The remainder can be just under 10^38, so its double may pass the signed maximum of about
    // 1.7 × 10^38; the unsigned type has room for it.
    const Unsigned twice = static_cast<Unsigned>(remainder < 0 ? -remainder : remainder) * 2;
    const Unsigned whole = static_cast<Unsigned>(divisor);
    // Dropping one digit from 25 leaves quotient 2 and remainder 5, an exact tie (10 against 10):
    // half to even keeps 2, half away from zero gives 3. For 35 both give 4, since 3 is odd.
    const bool away = twice > whole ||
                      (twice == whole && (rule == Decimal::Rounding::halfAwayFromZero || quotient % 2 != 0));
    // The direction comes from `value` because the quotient may be 0 and carry no sign: -7 less
    // one digit must become -1.
    if (away) quotient += value < 0 ? -1 : 1;
    return quotient;
}

std::string digitsOf(Mantissa value) {
    // The most negative mantissa has no positive counterpart, so one is added before negating and
    // given back in the unsigned type.
    Unsigned magnitude = value < 0 ? static_cast<Unsigned>(-(value + 1)) + 1 : static_cast<Unsigned>(value);
    std::string digits;
    // The body runs at least once, so zero yields "0" and not an empty string.
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string groupThousands(std::string_view digits) {
    std::string grouped;
    for (std::size_t index = 0; index < digits.size(); ++index) {
        // A comma goes in wherever the digits still to come are a multiple of three: "1234567"
        // gets one before index 1 (six left) and index 4 (three left), giving "1,234,567".
        if (index != 0 && (digits.size() - index) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[index]);
    }
    return grouped;
}
}  // namespace

std::optional<Decimal> Decimal::fromParts(Mantissa mantissa, int scale) {
    if (scale < 0 || scale > maxScale) return std::nullopt;
    return Decimal(mantissa, scale);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // Turns away "", "-", ".5" and "5.": digits are required before the point, and after it when
    // there is one.
    if (whole.empty() || (point != std::string_view::npos && fraction.empty())) return std::nullopt;
    if (fraction.size() > static_cast<std::size_t>(maxScale)) return std::nullopt;
    // Accumulate as a negative number so the most negative mantissa is reachable.
    Mantissa value = 0;
    for (const std::string_view part : {whole, fraction}) {
        for (const char c : part) {
            // A second point ends up inside `fraction` and fails here, as do a plus sign, spaces
            // and grouping commas.
            if (c < '0' || c > '9') return std::nullopt;
            const auto shifted = checkedMultiply(value, 10);
            if (!shifted) return std::nullopt;
            const auto next = checkedAdd(*shifted, -(c - '0'));
            if (!next) return std::nullopt;
            value = *next;
        }
    }
    if (!negative) {
        // The negative range reaches one further than the positive, so this single magnitude fits
        // only with a minus sign.
        if (value == minMantissa) return std::nullopt;
        value = -value;
    }
    // The written scale is kept, trailing zeros included: "-1.50" becomes mantissa -150 with scale
    // 2.
    return Decimal(value, static_cast<int>(fraction.size()));
}

std::optional<Decimal> Decimal::withScale(int scale) const {
    // A smaller scale is refused even if only zeros would go; `rounded` and `normalized` are the
    // ways to shorten a value.
    if (scale < m_scale || scale > maxScale) return std::nullopt;
    const auto mantissa = scaleUp(m_mantissa, scale - m_scale);
    if (!mantissa) return std::nullopt;
    return Decimal(*mantissa, scale);
}

std::optional<Decimal> Decimal::adding(const Decimal& other) const {
    const int scale = std::max(m_scale, other.m_scale);
    const auto a = withScale(scale);
    const auto b = other.withScale(scale);
    if (!a || !b) return std::nullopt;
    const auto sum = checkedAdd(a->m_mantissa, b->m_mantissa);
    if (!sum) return std::nullopt;
    return Decimal(*sum, scale);
}

std::optional<Decimal> Decimal::subtracting(const Decimal& other) const {
    if (other.m_mantissa == minMantissa) return std::nullopt;
    return adding(Decimal(-other.m_mantissa, other.m_scale));
}

std::optional<Decimal> Decimal::multiplying(const Decimal& other) const {
    const auto product = checkedMultiply(m_mantissa, other.m_mantissa);
    if (!product) return std::nullopt;
    int scale = m_scale + other.m_scale;
    Mantissa mantissa = *product;
    // Drop fraction digits beyond the largest scale only where they are zeros.
    while (scale > maxScale && mantissa % 10 == 0) {
        // Two operands of scale 20 give scale 40, which fits only if the product ends in two
        // zeros. The product itself must already have fitted in 128 bits.
        mantissa /= 10;
        --scale;
    }
    if (scale > maxScale) return std::nullopt;
    return Decimal(mantissa, scale);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    if (auto sum = a.adding(b)) return *sum;
    throw DecimalOverflow();
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    if (auto difference = a.subtracting(b)) return *difference;
    throw DecimalOverflow();
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    if (auto product = a.multiplying(b)) return *product;
    throw DecimalOverflow();
}

Decimal Decimal::negated() const {
    if (m_mantissa == minMantissa) throw DecimalOverflow();
    return Decimal(-m_mantissa, m_scale);
}

Decimal Decimal::magnitude() const { return isNegative() ? negated() : *this; }

Decimal Decimal::rounded(int places, Rounding rule) const {
    places = std::clamp(places, 0, maxScale);
    if (places >= m_scale) return *this;
    return Decimal(divideRounded(m_mantissa, m_scale - places, rule), places);
}

Decimal Decimal::normalized() const {
    Decimal result = *this;
    while (result.m_scale > 0 && result.m_mantissa % 10 == 0) {
        result.m_mantissa /= 10;
        --result.m_scale;
    }
    if (result.m_mantissa == 0) result.m_scale = 0;
    return result;
}

int Decimal::compare(const Decimal& a, const Decimal& b) {
    // With equal signs from here on, the division below truncates both values the same way and the
    // remainders share a sign, so negative numbers order correctly too.
    if (a.sign() != b.sign()) return a.sign() < b.sign() ? -1 : 1;
    const int scale = std::max(a.m_scale, b.m_scale);
    const auto left = a.withScale(scale);
    const auto right = b.withScale(scale);
    if (left && right) {
        return (left->m_mantissa > right->m_mantissa) - (left->m_mantissa < right->m_mantissa);
    }
    // Aligning overflowed: the whole parts differ enough to decide, else the fractions do.
    const Mantissa wholeA = a.m_mantissa / powersOfTen[a.m_scale];
    const Mantissa wholeB = b.m_mantissa / powersOfTen[b.m_scale];
    if (wholeA != wholeB) return wholeA < wholeB ? -1 : 1;
    // Each remainder is smaller than 10 to its own scale, so scaled up it stays below 10^38 and
    // these optionals always hold a value.
    const Mantissa fractionA = *scaleUp(a.m_mantissa % powersOfTen[a.m_scale], scale - a.m_scale);
    const Mantissa fractionB = *scaleUp(b.m_mantissa % powersOfTen[b.m_scale], scale - b.m_scale);
    return (fractionA > fractionB) - (fractionA < fractionB);
}

std::size_t Decimal::hash() const noexcept {
    // Equal values must hash alike, so 1.5 and 1.50 are first reduced to the same mantissa and
    // scale.
    const Decimal value = normalized();
    const auto low = static_cast<std::uint64_t>(static_cast<Unsigned>(value.m_mantissa));
    const auto high = static_cast<std::uint64_t>(static_cast<Unsigned>(value.m_mantissa) >> 64);
    std::size_t seed = std::hash<std::uint64_t>{}(low);
    seed ^= std::hash<std::uint64_t>{}(high) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= std::hash<int>{}(value.m_scale) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

std::string Decimal::toString() const { return formatted(m_scale, Grouping::none); }

std::string Decimal::formatted(int places, Grouping grouping, Rounding rule) const {
    places = std::clamp(places, 0, maxScale);
    Mantissa mantissa = m_mantissa;
    if (places < m_scale) {
        mantissa = divideRounded(m_mantissa, m_scale - places, rule);
    }
    std::string digits = digitsOf(mantissa);
    // Fraction digits the value lacks are zeros; padding text avoids any overflow.
    if (places > m_scale) digits.append(static_cast<std::size_t>(places - m_scale), '0');
    if (digits.size() <= static_cast<std::size_t>(places)) {
        // Leaves at least one digit before the point: mantissa 5 at two places grows from "5" to
        // "005" and prints as "0.05".
        digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
    }
    const std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(places));
    // The sign is read after rounding, so -0.004 at two places prints as "0.00" without a minus.
    std::string text = mantissa < 0 ? "-" : "";
    text += grouping == Grouping::thousands ? groupThousands(whole) : whole;
    if (places > 0) {
        text.push_back('.');
        text += digits.substr(digits.size() - static_cast<std::size_t>(places));
    }
    return text;
}

std::string Decimal::formattedUnrounded(int minimumPlaces, Grouping grouping) const {
    return formatted(std::max(minimumPlaces, m_scale), grouping);
}

double Decimal::toDouble() const {
    const std::string text = toString();
    double value = 0;
    // Parsing the exact text rounds once, to the nearest double; converting the mantissa and then
    // dividing could round twice.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}
}  // namespace platform
