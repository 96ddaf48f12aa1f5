#pragma once

#include <cstdint>
#include <span>

#include "messages/database/AttributedBodyDecoder.h"
#include "messages/database/MessagesDatabase.h"
#include "platform/PVSafeUnarchiver.h"
#include "platform/PropertyList.h"

// The decoders' entry points as the fuzz-style test and the libFuzzer targets call them: any
// input must come back without a crash, a sanitizer report or an exception.
namespace fuzz {
inline void attributedBody(std::span<const std::uint8_t> bytes) {
    (void)pelliton::AttributedBodyDecoder::decode(bytes);
    (void)pelliton::AttributedBodyDecoder::archivedClassNames(bytes);
    (void)platform::PVSafeUnarchiver::unarchiveObjectWithData(bytes);
}

inline void propertyList(std::span<const std::uint8_t> bytes) {
    (void)platform::PropertyList::parse(bytes);
    // The summary info of an edited message: a property list holding more archives.
    (void)pelliton::MessagesDatabase::decodeSummaryInfo(bytes, "first");
}
}  // namespace fuzz
