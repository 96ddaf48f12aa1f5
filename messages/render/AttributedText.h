#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/render/Fonts.h"
#include "messages/render/Ink.h"

namespace pelliton {
/// A run of UTF-16 code units: `location` and `length` count units of the text they index.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    [[nodiscard]] std::int64_t end() const noexcept { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

enum class WritingDirection { leftToRight, rightToLeft };

/// How a run of text is drawn; `redacted` marks text the drawer paints a black box under.
struct TextStyle {
    Font font{};
    Color color = Ink::black;
    bool redacted = false;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct StyleRun {
    TextRange range{};
    TextStyle style{};
    friend bool operator==(const StyleRun&, const StyleRun&) = default;
};

struct DirectionRun {
    TextRange range{};
    WritingDirection direction = WritingDirection::leftToRight;
    friend bool operator==(const DirectionRun&, const DirectionRun&) = default;
};

/// UTF-16 text with fonts, colours, redaction marks, writing-direction ranges (isolates) and
/// paragraph base directions. The style runs tile the text in order.
struct AttributedText {
    std::u16string text{};
    std::vector<StyleRun> styles{};
    std::vector<DirectionRun> directions{};
    std::vector<DirectionRun> paragraphStyles{};  // a base direction for the paragraphs they cover

    [[nodiscard]] std::int64_t length() const noexcept { return static_cast<std::int64_t>(text.size()); }
    /// The style at `index`, or the last style when `index` is at or past the end.
    [[nodiscard]] TextStyle styleAt(std::int64_t index) const;
    /// The base direction a paragraph style sets at `index`, if any.
    [[nodiscard]] std::optional<WritingDirection> paragraphStyleAt(std::int64_t index) const;
    /// The units of `range` with the attributes clipped to it and moved to start at 0.
    [[nodiscard]] AttributedText substring(TextRange range) const;
    void append(const AttributedText& other);
    /// UTF-8; an unpaired surrogate becomes U+FFFD.
    [[nodiscard]] std::string utf8() const;
    friend bool operator==(const AttributedText&, const AttributedText&) = default;
};

/// The text in `font` and `color`, its bidirectional isolates turned into direction runs.
[[nodiscard]] AttributedText attributedText(std::string_view text, const Font& font, Color color);
/// Thin space, the text, thin space: white and marked redacted, for the drawer's black box.
[[nodiscard]] AttributedText redactedText(std::string_view text, const Font& font);
/// The text between U+2066 and U+2069; an empty text stays empty.
[[nodiscard]] std::string isolateLeftToRight(std::string_view text);
/// The text without U+2066 to U+2069, U+200E and U+200F.
[[nodiscard]] std::string strippingBidiControls(std::string_view text);
[[nodiscard]] bool containsRightToLeft(std::string_view text);
/// Right-to-left, Indic, South-East Asian and other scripts that need shaping.
[[nodiscard]] bool containsComplexScript(std::string_view text);
/// Skin-tone modifiers, zero-width joiners, enclosing keycaps or tag characters.
[[nodiscard]] bool containsEmojiSequence(std::string_view text);
/// Regional indicator symbols, the letters of flag emoji.
[[nodiscard]] bool containsFlag(std::string_view text);
/// True for the scalar ranges `containsRightToLeft` looks for.
[[nodiscard]] bool isRightToLeftScalar(char32_t scalar);
/// LF, CR, U+0085 and U+2029 (not U+2028, which breaks a line inside a paragraph).
[[nodiscard]] constexpr bool isParagraphSeparator(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == u'\u0085' || unit == u'\u2029';
}
}  // namespace pelliton
