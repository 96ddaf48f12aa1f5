#include "engine/reading/ReadingBudget.h"

#include <string>

#include "engine/records/MirovanError.h"
#include "platform/Decimal.h"

namespace mirovan {
namespace {
std::string grouped(std::int64_t count) {
    return platform::Decimal(count).formatted(
        0, platform::Decimal::Grouping::thousands, platform::Decimal::Rounding::halfToEven);
}
}  // namespace

ReadingBudget::ReadingBudget(const Limits& limits)
    : m_characterLimit(limits.characters),
      m_scannedPageLimit(limits.scannedPages),
      m_imagePageLimit(limits.imagePages) {}

void ReadingBudget::spendCharacters(std::int64_t count) {
    m_characters += count;
    if (m_characters > m_characterLimit) {
        throw MirovanError::tooLarge("more than " + grouped(m_characterLimit) + " characters of text");
    }
}

void ReadingBudget::spendScan(std::int64_t pixels) { spendPages(pixels, m_scannedPageLimit); }

// A conversion reads either a PDF or an image file, so the two never share the count.
void ReadingBudget::spendFrame(std::int64_t pixels) { spendPages(pixels, m_imagePageLimit); }

void ReadingBudget::spendPages(std::int64_t pixels, std::int64_t limit) {
    m_scannedPages += (pixels + pixelsPerScannedPage - 1) / pixelsPerScannedPage;
    if (m_scannedPages > limit) {
        throw MirovanError::tooLarge("scans of more than " + grouped(limit) + " pages at 300 dpi");
    }
}
}  // namespace mirovan
