#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "messages/render/TextLayout.h"
#include "platform/Enum.h"

namespace pelliton {
/// The line breaks of a layout pass, recorded so that a second pass breaks every text the same
/// way without typesetting again. One thread uses a tape at a time.
class LayoutTape {
public:
    enum class Mode { off, record, replay };

    /// One line-breaking call; `length` -1 marks a text over 4,096 units that was not recorded.
    struct Entry {
        std::int32_t length = 0;
        double width = 0;
        std::uint8_t mode = 0;
        std::int32_t first = 0;
        std::int32_t count = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    /// One recorded line: the `LaidLine` without its string.
    struct Packed {
        std::int32_t location = 0;
        std::int32_t length = 0;
        double width = 0;
        double ascent = 0;
        double descent = 0;
        double leading = 0;
        friend bool operator==(const Packed&, const Packed&) = default;
    };

    explicit LayoutTape(Mode mode = Mode::off) : mode(mode) {}

    /// Typesets, records or replays according to the mode. Replay hands out the recorded lines
    /// when length, exact width and mode match the call; otherwise the tape turns off for good.
    [[nodiscard]] std::vector<LaidLine> lines(const std::shared_ptr<const AttributedText>& text,
                                              BreakMode breakMode, double width);
    /// Appends another tape's recording, so tapes recorded apart and appended in order equal one
    /// recording made in that order.
    void append(const LayoutTape& other);

    Mode mode = Mode::off;
    std::vector<Entry> entries{};
    std::vector<Packed> packed{};
    std::size_t cursor = 0;
    std::int64_t replayed = 0;
};

[[nodiscard]] std::string_view rawValue(LayoutTape::Mode mode);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::LayoutTape::Mode>{
    pelliton::LayoutTape::Mode::off, pelliton::LayoutTape::Mode::record, pelliton::LayoutTape::Mode::replay};
