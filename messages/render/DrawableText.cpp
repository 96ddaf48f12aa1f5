#include "messages/render/DrawableText.h"

#include <memory>
#include <unordered_map>

#include <pango/pango.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "messages/render/Fonts.h"
#include "messages/render/PangoText.h"
#include "platform/Fatal.h"
#include "platform/Unicode.h"

namespace pelliton::DrawableText {
namespace {
/// The thread's font fallback and what it answered so far. Every face falls back through the
/// same sorted list of installed fonts, so one face's fallback answers for all.
struct Coverage {
    PangoFontset* fontset = nullptr;
    std::unordered_map<char32_t, bool> known;

    Coverage() {
        PangoFontDescription* description = PangoText::fontDescription(Fonts::standard().body);
        fontset =
            pango_context_load_fontset(PangoText::threadContext(), description, pango_language_get_default());
        pango_font_description_free(description);
    }
    ~Coverage() {
        if (fontset) g_object_unref(fontset);
    }
    Coverage(const Coverage&) = delete;
    Coverage& operator=(const Coverage&) = delete;
};

icu::BreakIterator& threadClusters() {
    thread_local std::unique_ptr<icu::BreakIterator> clusters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) platform::fatal("drawable text: no ICU character break iterator");
        return made;
    }();
    return *clusters;
}

bool isParagraphSeparatorScalar(char32_t scalar) {
    return scalar == u'\n' || scalar == u'\r' || scalar == 0x85 || scalar == 0x2029;
}
}  // namespace

bool hasGlyph(char32_t scalar) {
    thread_local Coverage coverage;
    if (const auto found = coverage.known.find(scalar); found != coverage.known.end()) return found->second;
    bool covered = false;
    if (coverage.fontset) {
        PangoFont* font = pango_fontset_get_font(coverage.fontset, scalar);
        if (font) {
            covered = pango_font_has_char(font, scalar);
            g_object_unref(font);
        }
    }
    coverage.known.emplace(scalar, covered);
    return covered;
}

std::int64_t undrawableCount(const std::u16string& text, TextRange range) {
    std::int64_t count = 0;
    forEachScalar(text, range, [&count](const Scalar& scalar, char32_t original) {
        if (!isParagraphSeparatorScalar(original) && scalar.undrawable(original)) ++count;
    });
    return count;
}

std::string withoutNoncharacters(std::string_view text) {
    std::u32string scalars = platform::Unicode::decode(text);
    for (char32_t& scalar : scalars) {
        if (isNoncharacter(scalar)) scalar = replacement;
    }
    return platform::Unicode::encode(scalars);
}

namespace detail {
char32_t scalarAt(const std::u16string& text, std::size_t index, std::size_t end, int& units) {
    const char16_t unit = text[index];
    units = 1;
    if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < end && text[index + 1] >= 0xDC00 &&
        text[index + 1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[index + 1]) - 0xDC00);
    }
    return unit;
}

char32_t drawnScalar(char32_t scalar) {
    if (scalar >= 0x20 && scalar < 0x7F) return scalar;
    // Lone surrogates and noncharacters are no text at all; Cairo refuses them in a PDF.
    if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF || isNoncharacter(scalar))
        return replacement;
    // Line and paragraph breaks are the layout's own; tabs are white space.
    if (scalar == u'\t' || scalar == u'\n' || scalar == u'\r' || scalar == 0x2028 || scalar == 0x2029)
        return scalar;
    // Pango draws other controls as boxes whatever the font.
    if (u_charType(static_cast<UChar32>(scalar)) == U_CONTROL_CHAR) return replacement;
    if (u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return scalar;
    return hasGlyph(scalar) ? scalar : replacement;
}

std::vector<LongCluster> longClusters(const std::u16string& text, TextRange range) {
    // A cluster of more than `maxClusterScalars` scalars needs more units than that.
    if (range.length <= maxClusterScalars) return {};
    icu::BreakIterator& clusters = threadClusters();
    const icu::UnicodeString alias(false, text.data() + range.location, static_cast<int32_t>(range.length));
    clusters.setText(alias);
    std::vector<LongCluster> result;
    for (int32_t start = clusters.first(), end = clusters.next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters.next()) {
        if (end - start <= maxClusterScalars) continue;
        std::int64_t scalars = 0;
        for (int32_t index = start; index < end; ++index) {
            if (U16_IS_TRAIL(alias.charAt(index)) && index > start && U16_IS_LEAD(alias.charAt(index - 1)))
                continue;
            if (++scalars > maxClusterScalars) {
                result.push_back({range.location + index, range.location + end});
                break;
            }
        }
    }
    // The iterator keeps pointing at `alias` until the next call sets its text again.
    return result;
}
}  // namespace detail
}  // namespace pelliton::DrawableText
