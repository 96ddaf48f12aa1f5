#pragma once

#include <cstdint>

namespace mirovan {
/// What one conversion may read before it is refused as too large, counted as pages are read:
/// characters of text, drawn on PDF pages or recognised, and scans for text recognition, in
/// pages of `pixelsPerScannedPage` (a page scanned at 300 dpi holds fewer). Far above any
/// statement's, so only files made to exhaust the engine reach them.
class ReadingBudget {
public:
    struct Limits;
    static constexpr std::int64_t pixelsPerScannedPage = 10'000'000;

    explicit ReadingBudget(const Limits& limits);

    /// Counts `count` characters read; throws `MirovanError` `tooLarge` once they pass the limit.
    void spendCharacters(std::int64_t count);
    /// Counts a PDF page drawn in `pixels` for recognition, one scanned page per 10 megapixels
    /// begun; throws `MirovanError` `tooLarge` once the pages pass `Limits::scannedPages`.
    void spendScan(std::int64_t pixels);
    /// Counts a frame of an image file the same way, against `Limits::imagePages`.
    void spendFrame(std::int64_t pixels);
    /// How many more characters may be read, so a reader can stop in the middle of a page.
    [[nodiscard]] std::int64_t charactersLeft() const { return m_characterLimit - m_characters; }

private:
    void spendPages(std::int64_t pixels, std::int64_t limit);

    std::int64_t m_characterLimit = 0;
    std::int64_t m_scannedPageLimit = 0;
    std::int64_t m_imagePageLimit = 0;
    std::int64_t m_characters = 0;
    std::int64_t m_scannedPages = 0;
};

struct ReadingBudget::Limits {
    std::int64_t characters = 5'000'000;
    /// As many as a PDF may have pages: they are recognised one at a time, each picture freed
    /// once read, so a long scan holds no more memory than a short one.
    std::int64_t scannedPages = 500;
    /// An image file has at most 50 frames, but each may hold ten pages' pixels.
    std::int64_t imagePages = 200;
    friend bool operator==(const Limits&, const Limits&) = default;
};
}  // namespace mirovan
