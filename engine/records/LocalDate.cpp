/*
 * Checks that three numbers form a real day, prints them as ISO text and converts them to and from
 * a JSON object. The two helpers supply the month lengths that isValid() compares against. Reading
 * JSON does not call isValid(), so a decoded date can still be one that it rejects.
 */
#include "engine/records/LocalDate.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
namespace {
// Century years count only when divisible by 400: 2000 is a leap year, 1900 and 2100 are not.
bool isLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table after subtracting 1; isValid() checks that
// range before it calls this.
std::int64_t daysInMonth(std::int64_t year, std::int64_t month) {
    static constexpr std::int64_t commonYear[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year)) return 29;
    return commonYear[month - 1];
}
}  // namespace

bool LocalDate::isValid(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (month < 1 || month > 12) return false;
    if (day < 1) return false;
    if (year < 1900 || year > 2200) return false;
    // Gregorian calendar arithmetic, not a time zone's calendar: a day that one zone skipped is
    // still a day printed on a statement.
    return day <= daysInMonth(year, month);
}

std::string LocalDate::isoText() const {
    // Large enough for any values, not just valid dates: three 64-bit numbers take at most 20
    // characters each, which with two hyphens and the terminator makes 63.
    char text[80];
    const int length = std::snprintf(text,
                                     sizeof text,
                                     "%04lld-%02lld-%02lld",
                                     static_cast<long long>(year),
                                     static_cast<long long>(month),
                                     static_cast<long long>(day));
    return std::string(text, static_cast<std::size_t>(length));
}

void to_json(nlohmann::json& json, const LocalDate& value) {
    json = nlohmann::json::object();
    json["year"] = value.year;
    json["month"] = value.month;
    json["day"] = value.day;
}

void from_json(const nlohmann::json& json, LocalDate& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    value = LocalDate{
        .year = KeyedCoding::required<std::int64_t>(object, "year"),
        .month = KeyedCoding::required<std::int64_t>(object, "month"),
        .day = KeyedCoding::required<std::int64_t>(object, "day"),
    };
}
}  // namespace mirovan
