#pragma once

#include <cstdint>

namespace mirovan {
/// What one conversion may read before it is refused as too large: the pages of a PDF, decided
/// from their count before any is read; characters of text, drawn on PDF pages or recognised,
/// counted as they are read; and the frames of an image file, counted from their headers before
/// any is decoded in pages of `pixelsPerScannedPage` (a page scanned at 300 dpi holds fewer). Far
/// above any statement's, so only files made to exhaust the engine reach them.
class ReadingBudget {
public:
    struct Limits;
    static constexpr std::int64_t pixelsPerScannedPage = 10'000'000;

    explicit ReadingBudget(const Limits& limits);

    /// Admits a PDF of `count` pages, every one of which may be drawn for recognition; throws
    /// `MirovanError` `tooLarge` naming `Limits::pages` when it has more.
    void admitPages(std::int64_t count) const;
    /// Counts `count` characters read; throws `MirovanError` `tooLarge` once they pass the limit.
    void spendCharacters(std::int64_t count);
    /// Counts a frame of an image file of `pixels`, one scanned page per 10 megapixels begun;
    /// throws `MirovanError` `tooLarge` once the pages pass `Limits::imagePages`.
    void spendFrame(std::int64_t pixels);
    /// How many more characters may be read, so a reader can stop in the middle of a page.
    [[nodiscard]] std::int64_t charactersLeft() const { return m_characterLimit - m_characters; }

private:
    std::int64_t m_characterLimit = 0;
    std::int64_t m_pageLimit = 0;
    std::int64_t m_imagePageLimit = 0;
    std::int64_t m_characters = 0;
    std::int64_t m_imagePages = 0;
};

struct ReadingBudget::Limits {
    std::int64_t characters = 5'000'000;
    /// As many as a PDF may have, `Extractor::maxPages`, whatever their size: a page is drawn at
    /// most 7000 pixels a side for recognition, and pages are recognised a few at a time, each
    /// picture freed once read, so a long scan holds no more memory than a short one.
    std::int64_t pages = 500;
    /// An image file has at most 50 frames, but each may hold ten pages' pixels.
    std::int64_t imagePages = 200;
    friend bool operator==(const Limits&, const Limits&) = default;
};
}  // namespace mirovan
