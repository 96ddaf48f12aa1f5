/*
 * Builds the text in one pass over the pattern, taking one piece per slot and ending the process
 * when the counts differ.
 */
#include "platform/Filled.h"

#include "platform/Fatal.h"

namespace platform {
std::string filled(std::string_view pattern, std::initializer_list<std::string_view> pieces) {
    constexpr std::string_view slot = "{}";
    std::string text;
    const auto* piece = pieces.begin();
    for (std::size_t found = pattern.find(slot); found != std::string_view::npos;
         found = pattern.find(slot)) {
        if (piece == pieces.end()) fatal("filled: more slots than pieces");
        text.append(pattern.substr(0, found));
        text.append(*piece++);
        // Only the pattern is searched again, so a "{}" inside an inserted piece stays as text.
        pattern.remove_prefix(found + slot.size());
    }
    if (piece != pieces.end()) fatal("filled: more pieces than slots");
    return text.append(pattern);
}
}  // namespace platform
