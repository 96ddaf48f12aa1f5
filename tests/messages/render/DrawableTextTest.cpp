/*
 * Checks which characters of a text are replaced or dropped before Pango lays it out, and how many
 * are counted as not drawable. Test text runs down two paths that must fit together: undrawable
 * asks for the count alone, while laidOut builds a real layout and reads its UTF-8 text back. The
 * two can differ on purpose, so the tests state both results.
 */
#include "messages/render/DrawableText.h"

#include <gtest/gtest.h>

#include "messages/render/Fonts.h"
#include "messages/render/PangoText.h"

namespace pelliton {
namespace {
// Scalars above U+FFFF become a surrogate pair: U+1FFFE leaves 0xFFFE after the subtraction, which
// gives 0xD83F and 0xDFFE.
std::u16string utf16(std::u32string_view scalars) {
    std::u16string units;
    for (char32_t scalar : scalars) {
        if (scalar > 0xFFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(scalar));
        }
    }
    return units;
}

std::int64_t undrawable(const std::u16string& text) {
    return DrawableText::undrawableCount(text, {0, static_cast<std::int64_t>(text.size())});
}

/// The text as the layout receives it.
std::string laidOut(const std::u16string& text) {
    AttributedText attributed{.text = text, .styles = {{{0, static_cast<std::int64_t>(text.size())}, {}}}};
    const PangoText::Layout layout =
        PangoText::makeLayout(attributed, {0, attributed.length()}, std::nullopt);
    // Pango owns the returned characters; the std::string copies them before the layout is
    // released.
    return pango_layout_get_text(layout.layout.get());
}

TEST(DrawableTextTest, ReplacesWhatNoFontDrawsAndCountsIt) {
    // Each row holds a name, the scalars, the expected count and the expected UTF-8. In the last
    // row U+0085 is replaced by U+FFFD yet adds nothing to the count.
    const std::tuple<const char*, std::u32string, std::int64_t, std::string> cases[] = {
        {"Latin, CJK, Arabic, Hebrew",
         U"caf\u00E9 \u65E5\u672C \u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD",
         0,
         "caf\u00E9 \u65E5\u672C \u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD"},
        {"noncharacters", U"a\uFFFE\uFFFF\uFDD0\U0001FFFE\U0010FFFFb", 5, "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb"},
        {"outside every font", U"x\U0010FFFDy", 1, "x\uFFFDy"},
        {"controls, not tabs", U"a\u0001\tb", 1, "a\uFFFD\tb"},
        {"invisible characters stay", U"a\u200D\uFE0F\U000E0067b", 0, "a\u200D\uFE0F\U000E0067b"},
        {"a replacement character is drawn", U"\uFFFD", 0, "\uFFFD"},
        {"line breaks are no characters", U"a\nb\u2029c\u0085", 0, "a\nb\u2029c\uFFFD"},
    };
    for (const auto& [name, scalars, count, drawn] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(undrawable(utf16(scalars)), count);
        EXPECT_EQ(laidOut(utf16(scalars)), drawn);
    }
    // A lone surrogate is no text either.
    EXPECT_EQ(undrawable(u"a\xD800z"), 1);
    EXPECT_EQ(laidOut(u"a\xD800z"), "a\uFFFDz");
}

TEST(DrawableTextTest, KeepsSixtyFourMarksOfALetter) {
    // Regression for issue 52: 30,000 marks on one letter made the layout quadratic.
    const std::u16string marks = u"a" + std::u16string(30000, u'\u0301') + u" b\u0301";
    // Marks 65 to 30,000 are counted, 29,936 in all.
    EXPECT_EQ(undrawable(marks), 30000 - 64);
    const std::string drawn = laidOut(marks);
    std::string expected = "a";
    for (int mark = 0; mark < 64; ++mark) expected += "\u0301";
    // Surplus marks vanish without a replacement character, and the next letter keeps its own
    // mark.
    EXPECT_EQ(drawn, expected + " b\u0301");

    // The bound counts scalars: 65 of them, a letter from outside the basic plane and 64 marks,
    // are all drawn.
    std::u16string astral = u"\U0001D400" + std::u16string(64, u'\u0301');
    // These are 66 UTF-16 units but 65 scalars, so counting units would drop a mark.
    EXPECT_EQ(undrawable(astral), 0);
    EXPECT_EQ(undrawable(astral + u'\u0301'), 1);
    // Counting a part of a text looks at that part alone.
    EXPECT_EQ(DrawableText::undrawableCount(marks, {30001, 3}), 0);
}

TEST(DrawableTextTest, CleansDocumentInformationOfNoncharacters) {
    EXPECT_EQ(DrawableText::withoutNoncharacters("Case \uFFFE\U0010FFFF \u65E5"), "Case \uFFFD\uFFFD \u65E5");
}
}  // namespace
}  // namespace pelliton
