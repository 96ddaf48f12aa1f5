#pragma once

#include <mutex>

namespace workbook {
/// A cancelled flag shared between whoever may stop an export and the writers that poll it.
class ExportCancellation {
public:
    /// Sets the flag; callable from any thread.
    void cancel();
    /// True when the flag is set or, failing that, when the current task was cancelled.
    [[nodiscard]] bool isCancelled() const;
    /// Throws `platform::Cancelled` when `isCancelled()` would be true.
    void check() const;

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
};
}  // namespace workbook
