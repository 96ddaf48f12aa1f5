/*
 * Formats dates through ICU for callers on several threads. The constructor sets up one prototype,
 * which is afterwards only cloned; each call takes a formatter from the shared pool, uses it
 * outside the lock and gives it back. The pool therefore grows to no more than the largest number
 * of calls that ran at the same time.
 */
#include "messages/render/WholeSecondDateFormatter.h"

#include <cmath>
#include <mutex>
#include <vector>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "platform/Fatal.h"

namespace pelliton {
/// The configured formatter, and a pool of copies handed to one thread at a time: ICU
/// formatters must not be used by two threads at once.
struct WholeSecondDateFormatter::Shared {
    std::string pattern;
    workbook::TimeZone zone;
    std::unique_ptr<icu::SimpleDateFormat> prototype;
    std::mutex lock;
    std::vector<std::unique_ptr<icu::SimpleDateFormat>> idle;

    std::unique_ptr<icu::SimpleDateFormat> take() {
        {
            const std::lock_guard guard(lock);
            if (!idle.empty()) {
                auto formatter = std::move(idle.back());
                idle.pop_back();
                return formatter;
            }
        }
        // The lock is already released here, so a slow clone holds up no other thread; the
        // prototype no longer changes once the constructor is done.
        return std::unique_ptr<icu::SimpleDateFormat>(prototype->clone());
    }

    void giveBack(std::unique_ptr<icu::SimpleDateFormat> formatter) {
        const std::lock_guard guard(lock);
        idle.push_back(std::move(formatter));
    }
};

WholeSecondDateFormatter::WholeSecondDateFormatter(std::string_view pattern, const workbook::TimeZone& zone,
                                                   std::string_view locale)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->pattern = std::string(pattern);
    m_shared->zone = zone;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(std::string(locale).c_str());
    m_shared->prototype = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        icuLocale,
        status);
    if (U_FAILURE(status)) platform::fatal("date formatter: bad pattern " + std::string(pattern));
    std::unique_ptr<icu::TimeZone> icuZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(zone.identifier().data(), static_cast<int32_t>(zone.identifier().size())))));
    auto calendar = std::make_unique<icu::GregorianCalendar>(*icuZone, icuLocale, status);
    if (U_FAILURE(status)) platform::fatal("date formatter: no Gregorian calendar");
    // adoptCalendar takes ownership, hence the release. The explicit calendar replaces the one the
    // locale would bring, such as the Buddhist calendar for th_TH.
    m_shared->prototype->adoptCalendar(calendar.release());
    m_shared->prototype->setTimeZone(*icuZone);
}

std::string WholeSecondDateFormatter::string(Date date) const {
    if (!std::isfinite(date)) return {};
    // Flooring, unlike truncation, also moves negative dates down: -0.5 becomes -1, the last
    // second before 2001, not 0. The added constant shifts the count from 2001 to the Unix epoch,
    // and ICU expects milliseconds.
    const double milliseconds =
        (std::floor(date) + static_cast<double>(workbook::unixSecondsAt2001)) * 1000.0;
    std::unique_ptr<icu::SimpleDateFormat> formatter = m_shared->take();
    icu::UnicodeString text;
    formatter->format(milliseconds, text);
    m_shared->giveBack(std::move(formatter));
    std::string result;
    text.toUTF8String(result);
    return result;
}

const std::string& WholeSecondDateFormatter::pattern() const noexcept { return m_shared->pattern; }

const workbook::TimeZone& WholeSecondDateFormatter::timeZone() const noexcept { return m_shared->zone; }

WholeSecondDateFormatter makeExportDateFormatter(std::string_view pattern, const workbook::TimeZone& zone) {
    return WholeSecondDateFormatter(pattern, zone, "en_US_POSIX");
}
}  // namespace pelliton
