#pragma once

#include <cstdint>
#include <functional>

#include "engine/reading/RecognitionQueue.h"
#include "engine/records/ConversionProgress.h"

namespace mirovan {
/// The progress reports of a document whose pages are recognised on a `RecognitionQueue`. The
/// pages before the reported one are done; a queued page counts `readShare` for being read and
/// the rest as far as its recognition has got, so the fraction moves within a page and also
/// counts the pages recognised ahead of it.
class ScanProgress {
public:
    using Callback = std::function<void(const ConversionProgress&)>;
    /// The smallest move of the fraction that `update` reports.
    static constexpr double step = 0.01;

    /// `parallel`: pages are recognised several at once, so from the first `recognizing` report
    /// on, the reports also say how many pages are done.
    ScanProgress(const Callback& progress, std::int64_t pageCount, double readShare, bool parallel);

    /// Reports `phase` for `page` (1-based) as the queue stands.
    void report(ConversionProgress::Phase phase, std::int64_t page, const RecognitionQueue::Status& queued);
    /// Reports the last phase and page again when the fraction has moved by `step` or a page has
    /// been finished since the last report.
    void update(const RecognitionQueue::Status& queued);
    /// False without a callback: then nothing need be computed.
    [[nodiscard]] bool wanted() const { return static_cast<bool>(m_progress); }

private:
    [[nodiscard]] ConversionProgress made(const RecognitionQueue::Status& queued) const;
    void send(ConversionProgress report);

    const Callback& m_progress;
    std::int64_t m_pageCount;
    double m_readShare;
    bool m_parallel;
    bool m_countsPages = false;
    ConversionProgress m_last{};
};
}  // namespace mirovan
