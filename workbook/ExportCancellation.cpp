/*
 * Stops an export on either of two signals, its own mutex-guarded flag or the current task's
 * cancellation, which check() turns into an exception.
 */
#include "workbook/ExportCancellation.h"

#include "platform/Cancellation.h"

namespace workbook {
void ExportCancellation::cancel() {
    const std::lock_guard guard(m_lock);
    m_cancelled = true;
}

bool ExportCancellation::isCancelled() const {
    const std::lock_guard guard(m_lock);
    return m_cancelled || platform::isCancelled();
}

void ExportCancellation::check() const {
    if (isCancelled()) throw platform::Cancelled();
}
}  // namespace workbook
