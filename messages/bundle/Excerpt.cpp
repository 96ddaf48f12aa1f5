/*
 * Cuts a message list down to windows around the picked messages and counts what falls between
 * them. Picks are widened by the context and merged where they meet, then written out as shown and
 * omitted segments, which the two readers walk to rebuild the shown list or total the gaps.
 */
#include "messages/bundle/Excerpt.h"

#include <algorithm>

namespace pelliton {
Excerpt Excerpt::build(const std::vector<Message>& messages, const std::unordered_set<std::string>& picked,
                       std::int64_t context) {
    Excerpt excerpt;
    const auto count = static_cast<std::int64_t>(messages.size());
    // Clamped to the message count first, so a huge context cannot overflow the window sums.
    const std::int64_t reach = std::clamp<std::int64_t>(context, 0, count);
    struct Window {
        std::int64_t lower;
        std::int64_t upper;
    };
    std::vector<Window> windows;
    for (std::int64_t index = 0; index < count; ++index) {
        const Message& message = messages[static_cast<std::size_t>(index)];
        if (!picked.contains(message.id)) continue;
        excerpt.pickedIDs.insert(message.id);
        const Window window{std::max<std::int64_t>(index - reach, 0), std::min(index + reach, count - 1)};
        // Windows that merely touch merge too, so no gap of zero arises. With 10 messages, picks
        // at 2 and 5 and a context of 1, windows 1 to 3 and 4 to 6 become 1 to 6, giving 1
        // omitted, 6 shown, 3 omitted.
        if (!windows.empty() && windows.back().upper + 1 >= window.lower) {
            windows.back().upper = std::max(windows.back().upper, window.upper);
        } else {
            windows.push_back(window);
        }
    }
    std::int64_t position = 0;
    for (const Window& window : windows) {
        if (window.lower > position) excerpt.segments.push_back(Segment::omitted(window.lower - position));
        excerpt.segments.push_back(Segment::shown(
            std::vector<Message>(messages.begin() + window.lower, messages.begin() + window.upper + 1)));
        // The first index no segment covers yet.
        position = window.upper + 1;
    }
    if (count > position) excerpt.segments.push_back(Segment::omitted(count - position));
    return excerpt;
}

std::vector<Message> Excerpt::messages() const {
    std::vector<Message> result;
    for (const Segment& segment : segments) {
        if (segment.kind == Segment::Kind::messages)
            result.insert(result.end(), segment.messages.begin(), segment.messages.end());
    }
    return result;
}

std::int64_t Excerpt::omittedCount() const {
    std::int64_t total = 0;
    for (const Segment& segment : segments) {
        if (segment.kind == Segment::Kind::omitted) total += segment.count;
    }
    return total;
}
}  // namespace pelliton
