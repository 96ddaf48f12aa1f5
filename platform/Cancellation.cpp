/*
 * Keeps one stop token per thread, which scopes swap in and put back on exit, so nested scopes
 * must end in reverse order.
 */
#include "platform/Cancellation.h"

#include <utility>

namespace platform {
namespace {
thread_local std::stop_token currentToken;
}  // namespace

TaskScope::TaskScope(std::stop_token token) : m_previous(std::exchange(currentToken, std::move(token))) {}

TaskScope::~TaskScope() { currentToken = std::move(m_previous); }

std::stop_token currentStopToken() { return currentToken; }

bool isCancelled() { return currentToken.stop_requested(); }

void checkCancellation() {
    if (isCancelled()) throw Cancelled();
}
}  // namespace platform
