#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "messages/render/WholeSecondDateFormatter.h"
#include "workbook/TimeZone.h"

namespace pelliton {
/// The export zone and the four date formatters of the PDF.
struct RenderFormatters {
    workbook::TimeZone timeZone;
    WholeSecondDateFormatter timestamp;  // every full time stamp
    WholeSecondDateFormatter day;        // day headers of the messages section
    WholeSecondDateFormatter date;       // short dates
    WholeSecondDateFormatter month;      // month titles

    explicit RenderFormatters(const workbook::TimeZone& zone)
        : timeZone(zone),
          timestamp(makeExportDateFormatter("EEE d MMM yyyy, HH:mm:ss zzz", zone)),
          day(makeExportDateFormatter("EEEE d MMMM yyyy", zone)),
          date(makeExportDateFormatter("d MMM yyyy", zone)),
          month(makeExportDateFormatter("MMMM yyyy", zone)) {}
};

/// The zone's identifier with the UTC offsets that occur in the export (seconds east of UTC),
/// e.g. "Asia/Kolkata (UTC+05:30)".
[[nodiscard]] std::string timeZoneLine(const std::set<std::int64_t>& offsets, const workbook::TimeZone& zone);
}  // namespace pelliton
