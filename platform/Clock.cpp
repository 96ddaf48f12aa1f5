#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "platform/Fatal.h"

namespace platform {
namespace {
/// Seconds from 1970-01-01 to 2001-01-01, both UTC.
constexpr double referenceDateOffset = 978'307'200.0;

const SystemClock systemClock;
std::atomic<const Clock*> current{&systemClock};
}  // namespace

int Clock::currentYear() const { return today().year; }

CalendarDay Clock::today() const {
    UErrorCode status = U_ZERO_ERROR;
    // Gregorian whatever the locale's calendar is. Building one reads the locale's week data,
    // which a day does not need, so each thread copies one it built before and sets the copy
    // to the default time zone of the moment.
    thread_local const std::unique_ptr<const icu::GregorianCalendar> built = [] {
        UErrorCode buildStatus = U_ZERO_ERROR;
        auto calendar = std::make_unique<const icu::GregorianCalendar>(buildStatus);
        if (U_FAILURE(buildStatus)) fatal("clock: no Gregorian calendar");
        return calendar;
    }();
    const std::unique_ptr<icu::GregorianCalendar> calendar(built->clone());
    if (!calendar) fatal("clock: no Gregorian calendar");
    calendar->adoptTimeZone(icu::TimeZone::createDefault());
    calendar->setTime(std::floor((now() + referenceDateOffset) * 1000.0), status);
    const CalendarDay day{.year = calendar->get(UCAL_EXTENDED_YEAR, status),
                          .month = calendar->get(UCAL_MONTH, status) + 1,
                          .day = calendar->get(UCAL_DATE, status)};
    if (U_FAILURE(status)) fatal("clock: no date for the current time");
    return day;
}

double SystemClock::now() const {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count() - referenceDateOffset;
}

const Clock& clock() { return *current.load(std::memory_order_acquire); }

ScopedClock::ScopedClock(const Clock& clock)
    : m_previous(current.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { current.store(m_previous, std::memory_order_release); }
}  // namespace platform
