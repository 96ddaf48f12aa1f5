/*
 * Holds one conversion to its limits: the page count is judged once, on its own, while characters
 * and image pages add up from call to call. Reaching a limit exactly is allowed; passing it
 * throws.
 */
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
    : m_characterLimit(limits.characters), m_pageLimit(limits.pages), m_imagePageLimit(limits.imagePages) {}

void ReadingBudget::admitPages(std::int64_t count) const {
    // The limit, not the count: "more than 500 pages" holds for any longer file.
    if (count > m_pageLimit)
        throw MirovanError::tooLarge("more than " + std::to_string(m_pageLimit) + " pages");
}

void ReadingBudget::spendCharacters(std::int64_t count) {
    // Added before the test, so the total stays over the limit after a throw: 5,000,001 characters
    // against 5,000,000 leave `charactersLeft` at -1.
    m_characters += count;
    if (m_characters > m_characterLimit) {
        throw MirovanError::tooLarge("more than " + grouped(m_characterLimit) + " characters of text");
    }
}

void ReadingBudget::spendFrame(std::int64_t pixels) {
    // Rounds each frame up by itself: 10,000,000 pixels cost one page, 10,000,001 cost two, and a
    // tiny frame still costs one.
    m_imagePages += (pixels + pixelsPerScannedPage - 1) / pixelsPerScannedPage;
    if (m_imagePages > m_imagePageLimit) {
        throw MirovanError::tooLarge("scans of more than " + grouped(m_imagePageLimit) + " pages at 300 dpi");
    }
}
}  // namespace mirovan
