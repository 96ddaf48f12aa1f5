/*
 * Normalises and compares rectangles and stores them as two nested pairs, origin and size. A
 * rectangle may have a negative width or height, meaning that it extends left or up from its
 * origin; comparison goes through standardized(), while JSON keeps the numbers as they are.
 */
#include "engine/records/Rect.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
namespace {
std::pair<double, double> decodePair(const nlohmann::json& json) {
    if (!json.is_array() || json.size() != 2) {
        throw DecodingError(DecodingError::Case::typeMismatch, "", "expected an array of two numbers");
    }
    return {KeyedCoding::decode<double>(json[0]), KeyedCoding::decode<double>(json[1])};
}

// Adds the position to an error from the pair, so a fault in the size is reported under "[1]" and
// one in the origin under "[0]".
std::pair<double, double> decodePairAt(const nlohmann::json& json, std::size_t index) {
    try {
        return decodePair(json[index]);
    } catch (const DecodingError& error) {
        throw error.inside("[" + std::to_string(index) + "]");
    }
}
}  // namespace

Rect Rect::standardized() const {
    Rect standard = *this;
    if (standard.width < 0) {
        // The origin moves before the sign flips, as the shift needs the negative width: x = 10
        // with width -4 becomes x = 6 with width 4.
        standard.x += standard.width;
        standard.width = -standard.width;
    }
    if (standard.height < 0) {
        standard.y += standard.height;
        standard.height = -standard.height;
    }
    return standard;
}

// {10, 0, -4, 2} and {6, 0, 4, 2} are equal. The comparison is exact, without tolerance, and
// std::hash uses the same standardised form so that equal rectangles hash alike.
bool operator==(const Rect& a, const Rect& b) {
    const Rect left = a.standardized();
    const Rect right = b.standardized();
    return left.x == right.x && left.y == right.y && left.width == right.width && left.height == right.height;
}

void to_json(nlohmann::json& json, const Rect& value) {
    json = nlohmann::json::array(
        {nlohmann::json::array({value.x, value.y}), nlohmann::json::array({value.width, value.height})});
}

void from_json(const nlohmann::json& json, Rect& value) {
    // The length is checked first because indexing a const JSON array past its end is undefined.
    if (!json.is_array() || json.size() != 2) {
        throw DecodingError(DecodingError::Case::typeMismatch, "", "expected an array of origin and size");
    }
    const auto [x, y] = decodePairAt(json, 0);
    const auto [width, height] = decodePairAt(json, 1);
    value = Rect{.x = x, .y = y, .width = width, .height = height};
}
}  // namespace mirovan
