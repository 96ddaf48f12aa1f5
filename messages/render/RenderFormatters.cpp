/*
 * Writes the export's time zone as one line of text: each offset becomes a UTC label, and the
 * number of labels decides how the line is worded.
 */
#include "messages/render/RenderFormatters.h"

#include <cstdio>
#include <span>
#include <vector>

#include "platform/Joined.h"

namespace pelliton {
namespace {
std::string offsetText(std::int64_t offset) {
    // Negated as unsigned, so that even the lowest 64-bit value has a magnitude. 19800 gives 5
    // hours and 30 minutes, hence "UTC+05:30".
    const std::uint64_t magnitude = offset < 0 ? 0 - static_cast<std::uint64_t>(offset) : offset;
    const std::uint64_t hours = magnitude / 3600;
    const std::uint64_t minutes = magnitude / 60 % 60;
    char buffer[48];
    std::snprintf(buffer,
                  sizeof buffer,
                  "UTC%s%02llu:%02llu",
                  offset >= 0 ? "+" : "-",
                  static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes));
    return buffer;
}
}  // namespace

std::string timeZoneLine(const std::set<std::int64_t>& offsets, const workbook::TimeZone& zone) {
    std::vector<std::string> texts;
    for (const std::int64_t offset : offsets) texts.push_back(offsetText(offset));
    if (texts.empty()) return zone.identifier();
    if (texts.size() == 1) return zone.identifier() + " (" + texts.front() + ")";
    // The set is sorted, so labels run from west to east: -18000 and -14400 give "UTC-05:00 and
    // UTC-04:00".
    const std::string allButLast = platform::joined(std::span(texts).first(texts.size() - 1), ", ");
    return zone.identifier() + " (" + allButLast + " and " + texts.back() +
           " occur in this export; each time shows its own zone)";
}
}  // namespace pelliton
