/*
 * Converts between UTF-8 and ICU's UTF-16 strings, and uses that to lower-case text and find its
 * grapheme clusters. Both work in the root locale, so results do not depend on the user's language
 * settings.
 */
#include "workbook/detail/Characters.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include "platform/Fatal.h"

namespace workbook::detail {
icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::vector<std::int32_t> characterBoundaries(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) platform::fatal("ICU has no character break iterator");
    iterator->setText(text);
    std::vector<std::int32_t> boundaries;
    // "e", a combining accent and "x" give 0, 2 and 3; empty text gives just 0.
    for (std::int32_t position = iterator->first(); position != icu::BreakIterator::DONE;
         position = iterator->next()) {
        boundaries.push_back(position);
    }
    return boundaries;
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = toUnicode(text);
    // The root locale maps "I" to "i", where Turkish rules would give a dotless letter.
    unicode.toLower(icu::Locale::getRoot());
    return toUTF8(unicode);
}
}  // namespace workbook::detail
