/*
 * Formats amounts, counts, account numbers and periods as text. Both amount formatters share one
 * Decimal call and differ only in grouping, and absent values become the AppTexts missing mark.
 */
#include "app/model/Formatters.h"

#include <vector>

#include "app/model/AppTexts.h"
#include "platform/Unicode.h"

namespace mirovan {
std::string moneyFormatter(const platform::Decimal& amount) {
    return amount.formattedUnrounded(2, platform::Decimal::Grouping::thousands);
}

std::string plainNumberFormatter(const platform::Decimal& amount) {
    return amount.formattedUnrounded(2, platform::Decimal::Grouping::none);
}

std::string countText(std::int64_t count, std::string_view word, std::optional<std::string_view> plural) {
    std::string text = std::to_string(count);
    text += ' ';
    // Only exactly 1 takes the singular, so 0 with "file" gives "0 files".
    if (count == 1) {
        text += word;
    } else if (plural) {
        text += *plural;
    } else {
        text += word;
        text += 's';
    }
    return text;
}

std::string accountText(std::optional<std::string_view> accountNumber) {
    if (!accountNumber || accountNumber->empty()) return std::string(AppTexts::missingValue);
    std::vector<char32_t> kept;
    for (const char32_t c : platform::Unicode::decode(*accountNumber)) {
        // Separators are dropped before the last four are counted, so "12-34 56" keeps "3456".
        if (platform::Unicode::isLetterOrDigit(c)) kept.push_back(c);
    }
    // With four characters or fewer the start stays 0 and all are shown, which also keeps the
    // unsigned subtraction from wrapping.
    const std::size_t start = kept.size() > 4 ? kept.size() - 4 : 0;
    std::string text(AppTexts::shortenedMark);
    text += platform::Unicode::encode(std::u32string_view(kept.data() + start, kept.size() - start));
    return text;
}

std::string periodText(const StatementInfo& info) {
    if (info.periodStart && info.periodEnd) {
        return info.periodStart->isoText() + std::string(AppTexts::periodJoiner) + info.periodEnd->isoText();
    }
    // With one end known, the text is open-ended instead of missing.
    if (info.periodStart) return std::string(AppTexts::periodFrom) + info.periodStart->isoText();
    if (info.periodEnd) return std::string(AppTexts::periodTo) + info.periodEnd->isoText();
    return std::string(AppTexts::missingValue);
}
}  // namespace mirovan
