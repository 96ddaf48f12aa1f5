/*
 * Adds up omitted counts and charges the total to the first message of the next segment that has
 * one, or to the end key when none follows.
 */
#include "messages/render/OmittedRuns.h"

namespace pelliton {
std::map<std::string, std::int64_t> omittedBeforeMap(const std::vector<Excerpt::Segment>& segments) {
    std::map<std::string, std::int64_t> result;
    std::int64_t pending = 0;
    for (const Excerpt::Segment& segment : segments) {
        if (segment.kind == Excerpt::Segment::Kind::omitted) {
            // Adjacent omitted segments of 3 and 4 give one entry of 7.
            pending += segment.count;
        } else if (!segment.messages.empty() && pending > 0) {
            result[segment.messages.front().id] += pending;
            pending = 0;
        }
    }
    if (pending > 0) result[std::string(omittedEndKey)] += pending;
    return result;
}
}  // namespace pelliton
