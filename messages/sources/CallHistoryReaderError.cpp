/*
 * Builds the exception's message from its kind and reason, and keeps both for callers to compare.
 */
#include "messages/sources/CallHistoryReaderError.h"

#include <utility>

namespace pelliton {
namespace {
std::string describe(CallHistoryReaderError::Case kind, const std::string& reason) {
    switch (kind) {
        case CallHistoryReaderError::Case::notACallHistory: return "Not a readable call history: " + reason;
    }
    return reason;
}
}  // namespace

// The base class is initialised first, so the message is built before `reason` is moved from.
CallHistoryReaderError::CallHistoryReaderError(Case kind, std::string reason)
    : std::runtime_error(describe(kind, reason)), m_kind(kind), m_reason(std::move(reason)) {}
}  // namespace pelliton
