#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/records/TextItem.h"

namespace mirovan {
/// Sets, for the calling thread and the scope's lifetime, how many pages of one document are
/// recognised at once; without one it is the number of recognisers the process keeps.
class RecognitionWorkers {
public:
    /// `count` 0 means the recognisers' number.
    explicit RecognitionWorkers(std::size_t count);
    ~RecognitionWorkers();
    RecognitionWorkers(const RecognitionWorkers&) = delete;
    RecognitionWorkers& operator=(const RecognitionWorkers&) = delete;

    /// The number in force on the calling thread, at least 1.
    [[nodiscard]] static std::size_t current();

private:
    std::size_t m_previous;
};

/// The pages of one document recognised on the shared thread pool, their words handed back
/// in the order the pages were queued.
///
/// The caller keeps at most `workers()` pages queued and not taken, reading ahead while there
/// are fewer. Each page job runs under the caller's stop token and starts only
/// when the task has not been cancelled; a page no worker has started when the caller needs
/// it runs on the caller's thread, so a busy pool never stalls a conversion. With one worker
/// every page runs on the caller's thread, in order. Each job tells how far its page has got,
/// and the caller hears of it on its own thread while it waits.
class RecognitionQueue {
public:
    /// How far a page's recognition has got, 0 … 1; called on the thread that recognises it.
    using PageProgress = std::function<void(double)>;
    /// Recognises one page; it owns what it reads, as a page no worker started stays queued
    /// in the pool after the caller has gone.
    using Job = std::function<std::vector<TextItem>(const PageProgress&)>;

    /// The pages queued and not taken yet.
    struct Status {
        std::size_t pages = 0;     // queued and not taken
        std::size_t finished = 0;  // of them, recognised
        double recognised = 0;     // the sum of their progress, a finished page counting 1
        friend bool operator==(const Status&, const Status&) = default;
    };
    /// Hears, on the caller's thread, that the status moved.
    using StatusCallback = std::function<void(const Status&)>;

    RecognitionQueue();
    /// Pages not yet started are never started; waits for the ones being recognised.
    ~RecognitionQueue();
    RecognitionQueue(const RecognitionQueue&) = delete;
    RecognitionQueue& operator=(const RecognitionQueue&) = delete;

    /// `RecognitionWorkers::current()` when the queue was made.
    [[nodiscard]] std::size_t workers() const { return m_workers; }
    void submit(Job job);
    /// The words of the oldest page not taken yet; there must be one. Until they are there,
    /// `onStatus` hears how the queued pages stand (that page's included) when the wait starts
    /// and after every move of any of them, though not always of each move apart. Rethrows the
    /// exception its job threw; throws `platform::Cancelled` when the task is cancelled before
    /// the page starts or while the caller waits for it.
    [[nodiscard]] std::vector<TextItem> takeFirst(const StatusCallback& onStatus = {});
    [[nodiscard]] Status status() const;
    /// Pages queued and not taken whose recognition has not finished: each holds its picture.
    [[nodiscard]] std::size_t unfinished() const;
    /// While a worker recognises the oldest page not taken, waits until fewer than `pages`
    /// queued pages are unfinished (true: there is room to draw another) or that page is done
    /// (false); returns at once when it is not being recognised. `onStatus` hears as with
    /// `takeFirst`. Throws `platform::Cancelled` when the task is cancelled while it waits.
    [[nodiscard]] bool waitForRoom(std::size_t pages, const StatusCallback& onStatus = {});

private:
    struct Page;
    struct Shared;
    [[nodiscard]] Status statusLocked() const;
    [[nodiscard]] std::size_t unfinishedLocked() const;
    /// With the lock held and `page` being recognised: tells `onStatus` how the pages stand,
    /// then waits for a move of any of them or for `page` to finish.
    void awaitMove(std::unique_lock<std::mutex>& lock, const Page& page,
                   const StatusCallback& onStatus) const;

    std::shared_ptr<Shared> m_shared;
    std::deque<std::shared_ptr<Page>> m_pages;  // queued and not taken, oldest first
    std::size_t m_workers = 1;
};
}  // namespace mirovan
