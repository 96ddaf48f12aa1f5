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
    : m_characterLimit(limits.characters), m_scannedPageLimit(limits.scannedPages) {}

void ReadingBudget::spendCharacters(std::int64_t count) {
    m_characters += count;
    if (m_characters > m_characterLimit) {
        throw MirovanError::tooLarge("more than " + grouped(m_characterLimit) + " characters of text");
    }
}

void ReadingBudget::spendScan(std::int64_t pixels) {
    m_scannedPages += (pixels + pixelsPerScannedPage - 1) / pixelsPerScannedPage;
    if (m_scannedPages > m_scannedPageLimit) {
        throw MirovanError::tooLarge("scans of more than " + grouped(m_scannedPageLimit) +
                                     " pages at 300 dpi");
    }
}
}  // namespace mirovan
