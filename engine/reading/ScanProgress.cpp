#include "engine/reading/ScanProgress.h"

#include <algorithm>

namespace mirovan {
ScanProgress::ScanProgress(const Callback& progress, std::int64_t pageCount, double readShare, bool parallel)
    : m_progress(progress), m_pageCount(pageCount), m_readShare(readShare), m_parallel(parallel) {}

void ScanProgress::report(ConversionProgress::Phase phase, std::int64_t page,
                          const RecognitionQueue::Status& queued) {
    if (!wanted()) return;
    m_last.phase = phase;
    m_last.page = page;
    m_countsPages = m_countsPages || (m_parallel && phase == ConversionProgress::Phase::recognizing);
    send(made(queued));
}

void ScanProgress::update(const RecognitionQueue::Status& queued) {
    if (!wanted()) return;
    const ConversionProgress report = made(queued);
    if (report.fraction - m_last.fraction >= step || report.pagesDone != m_last.pagesDone) send(report);
}

ConversionProgress ScanProgress::made(const RecognitionQueue::Status& queued) const {
    const auto before = static_cast<double>(m_last.page - 1);
    const double done =
        before + m_readShare * static_cast<double>(queued.pages) + (1 - m_readShare) * queued.recognised;
    return ConversionProgress{
        .phase = m_last.phase,
        .page = m_last.page,
        .pageCount = m_pageCount,
        .fraction = done / static_cast<double>(m_pageCount),
        .pagesDone = m_countsPages
                         ? std::optional(m_last.page - 1 + static_cast<std::int64_t>(queued.finished))
                         : std::nullopt,
    };
}

void ScanProgress::send(ConversionProgress report) {
    // A page taken from the queue moves its share from the queued pages to the pages before: the
    // same sum, added up otherwise, may come out a rounding below the last one sent.
    report.fraction = std::max(report.fraction, m_last.fraction);
    m_last = report;
    m_progress(report);
}
}  // namespace mirovan
