#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "messages/records/Date.h"
#include "workbook/TimeZone.h"

namespace pelliton {
/// An ICU date formatter that cuts every date down to its whole second first (also before
/// 2001), so one instant reads the same in every output. Copies share the configuration;
/// every thread formats with an ICU formatter of its own.
class WholeSecondDateFormatter {
public:
    /// `pattern` is an ICU date pattern; `locale` an ICU locale identifier.
    WholeSecondDateFormatter(std::string_view pattern, const workbook::TimeZone& zone,
                             std::string_view locale);

    /// The text of the date; a non-finite date gives the empty text and never reaches ICU.
    [[nodiscard]] std::string string(Date date) const;
    [[nodiscard]] const std::string& pattern() const noexcept;
    [[nodiscard]] const workbook::TimeZone& timeZone() const noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

/// A formatter with the locale "en_US_POSIX", the Gregorian calendar and the export's zone.
[[nodiscard]] WholeSecondDateFormatter makeExportDateFormatter(std::string_view pattern,
                                                               const workbook::TimeZone& zone);
}  // namespace pelliton
