/*
 * Breaks text into lines directly, while recording the result, or from an earlier recording. An
 * entry names a stretch of packed lines by first index and count, and replay uses up entries
 * strictly in call order. Replay therefore needs the same calls in the same sequence; the first
 * call that fits no entry switches the tape off.
 */
#include "messages/render/LayoutTape.h"

namespace pelliton {
namespace {
std::uint8_t modeValue(BreakMode mode) { return mode == BreakMode::word ? 0 : 1; }
}  // namespace

std::string_view rawValue(LayoutTape::Mode mode) {
    switch (mode) {
        case LayoutTape::Mode::off: return "off";
        case LayoutTape::Mode::record: return "record";
        case LayoutTape::Mode::replay: return "replay";
    }
    return {};
}

std::vector<LaidLine> LayoutTape::lines(const std::shared_ptr<const AttributedText>& text,
                                        BreakMode breakMode, double width) {
    const std::int64_t length = text->length();
    switch (mode) {
        case Mode::off: return TextLayout::typesetLines(text, breakMode, width);
        case Mode::record: {
            std::vector<LaidLine> result = TextLayout::typesetLines(text, breakMode, width);
            // A long text leaves only a marker, which keeps entries in step with calls; without it
            // the next replayed call would read the wrong entry.
            if (length > TextLayout::chunkLength) {
                entries.push_back(Entry{.length = -1});
                return result;
            }
            // `first` is taken before the lines are pushed: with 7 lines packed and 3 new ones,
            // the entry holds first 7 and count 3.
            entries.push_back(Entry{.length = static_cast<std::int32_t>(length),
                                    .width = width,
                                    .mode = modeValue(breakMode),
                                    .first = static_cast<std::int32_t>(packed.size()),
                                    .count = static_cast<std::int32_t>(result.size())});
            for (const LaidLine& line : result) {
                packed.push_back(Packed{.location = static_cast<std::int32_t>(line.range.location),
                                        .length = static_cast<std::int32_t>(line.range.length),
                                        .width = line.width,
                                        .ascent = line.ascent,
                                        .descent = line.descent,
                                        .leading = line.leading});
            }
            return result;
        }
        case Mode::replay: break;
    }
    if (cursor >= entries.size()) {
        mode = Mode::off;
        return TextLayout::typesetLines(text, breakMode, width);
    }
    const Entry entry = entries[cursor++];
    // The marker is used up and the tape stays in replay mode for the next call.
    if (entry.length == -1 && length > TextLayout::chunkLength) {
        return TextLayout::typesetLines(text, breakMode, width);
    }
    // A tape built by recording and appending never points outside its lines; anything else
    // is not trusted either.
    const bool inside =
        entry.first >= 0 && entry.count >= 0 &&
        static_cast<std::size_t>(entry.first) + static_cast<std::size_t>(entry.count) <= packed.size();
    if (entry.length != length || entry.width != width || entry.mode != modeValue(breakMode) || !inside) {
        mode = Mode::off;
        return TextLayout::typesetLines(text, breakMode, width);
    }
    replayed += entry.count;
    std::vector<LaidLine> result;
    result.reserve(static_cast<std::size_t>(entry.count));
    for (std::int32_t index = 0; index < entry.count; ++index) {
        const Packed& line = packed[static_cast<std::size_t>(entry.first + index)];
        // Only the text's length was compared, so the caller must pass the same text as when
        // recording; the line refers to the caller's string.
        result.push_back(LaidLine{.text = text,
                                  .range = {line.location, line.length},
                                  .width = line.width,
                                  .ascent = line.ascent,
                                  .descent = line.descent,
                                  .leading = line.leading});
    }
    return result;
}

void LayoutTape::append(const LayoutTape& other) {
    // Taken before the other tape's lines are added: with 7 lines here, its entry with first 2
    // becomes 9. Markers own no lines and stay unchanged.
    const auto offset = static_cast<std::int32_t>(packed.size());
    for (Entry entry : other.entries) {
        if (entry.length != -1) entry.first += offset;
        entries.push_back(entry);
    }
    packed.insert(packed.end(), other.packed.begin(), other.packed.end());
}
}  // namespace pelliton
