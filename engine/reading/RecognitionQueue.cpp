#include "engine/reading/RecognitionQueue.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stop_token>
#include <utility>

#include "engine/reading/RecogniserPool.h"
#include "platform/Cancellation.h"
#include "platform/Fatal.h"
#include "platform/ThreadPool.h"

namespace mirovan {
namespace {
thread_local std::size_t chosenWorkers = 0;
}  // namespace

RecognitionWorkers::RecognitionWorkers(std::size_t count) : m_previous(std::exchange(chosenWorkers, count)) {}

RecognitionWorkers::~RecognitionWorkers() { chosenWorkers = m_previous; }

std::size_t RecognitionWorkers::current() {
    // More pages at once than there are recognisers would only hold their pictures while they wait.
    return chosenWorkers > 0 ? chosenWorkers : RecogniserPool::current().capacity();
}

struct RecognitionQueue::Page {
    enum class State { queued, running, done };
    Job job;
    State state = State::queued;
    double progress = 0;  // 0 … 1 while it runs
    std::vector<TextItem> words;
    std::exception_ptr failure;
};

struct RecognitionQueue::Shared {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool abandoned = false;   // the caller has gone: queued pages must not start
    std::size_t running = 0;  // pages a worker is recognising
    std::uint64_t moves = 0;  // counts progress and finished pages, so a waiting caller sees them

    /// Records how far `page` has got, which only ever moves forward; false when it did not move.
    bool record(Page& page, double progress) {
        {
            const std::lock_guard lock(mutex);
            if (!(progress > page.progress)) return false;
            page.progress = std::min(progress, 1.0);
            ++moves;
        }
        changed.notify_all();
        return true;
    }
};

RecognitionQueue::RecognitionQueue()
    : m_shared(std::make_shared<Shared>()), m_workers(RecognitionWorkers::current()) {}

RecognitionQueue::~RecognitionQueue() {
    // Pages that have started are waited for, so none outlives the call; after a cancellation
    // the recogniser gives them up within a word.
    // Jobs never to start go first: a page being read may wait for one's turn to be done.
    std::vector<Job> unstarted;
    std::unique_lock lock(m_shared->mutex);
    m_shared->abandoned = true;
    for (const auto& page : m_pages) {
        if (page->state == Page::State::queued && page->job) unstarted.push_back(std::move(page->job));
    }
    lock.unlock();
    unstarted.clear();
    lock.lock();
    m_shared->changed.wait(lock, [this] { return m_shared->running == 0; });
}

void RecognitionQueue::submit(Job job) {
    if (!job) platform::fatal("recognition queue: empty job");
    auto page = std::make_shared<Page>();
    page->job = std::move(job);
    m_pages.push_back(page);
    if (m_workers < 2) return;
    // The future is not kept: the page itself carries the outcome, also an exception.
    (void)platform::ThreadPool::shared().submit(
        [shared = m_shared, page = std::move(page)] {
            Job claimed;
            {
                const std::lock_guard lock(shared->mutex);
                if (shared->abandoned || page->state != Page::State::queued || platform::isCancelled())
                    return;
                page->state = Page::State::running;
                ++shared->running;
                claimed = std::move(page->job);
            }
            std::vector<TextItem> words;
            std::exception_ptr failure;
            try {
                words = claimed(
                    [&shared = *shared, &page = *page](double done) { (void)shared.record(page, done); });
            } catch (...) {
                failure = std::current_exception();  // handed to the caller by takeFirst
            }
            claimed = nullptr;  // the page's picture goes as soon as its words are read
            {
                const std::lock_guard lock(shared->mutex);
                page->words = std::move(words);
                page->failure = std::move(failure);
                page->state = Page::State::done;
                ++shared->moves;
                --shared->running;
            }
            shared->changed.notify_all();
        },
        platform::currentStopToken());
}

std::vector<TextItem> RecognitionQueue::takeFirst(const StatusCallback& onStatus) {
    if (m_pages.empty()) platform::fatal("recognition queue: no page to take");
    // The page stays queued while it is taken, so the status counts it; it goes however this ends.
    const std::shared_ptr<Page> page = m_pages.front();
    struct Taken {
        std::deque<std::shared_ptr<Page>>& pages;
        ~Taken() { pages.pop_front(); }
    } const taken{m_pages};
    std::unique_lock lock(m_shared->mutex);
    if (page->state == Page::State::queued) {
        platform::checkCancellation();
        page->state = Page::State::running;
        Job job = std::move(page->job);
        lock.unlock();
        auto words = job([&](double done) {
            if (m_shared->record(*page, done) && onStatus) onStatus(status());
        });
        job = nullptr;  // the page's picture goes as soon as its words are read
        return words;
    }
    while (page->state != Page::State::done) awaitMove(lock, *page, onStatus);
    // Taken out under the lock, so the worker that lets go of the page last frees nothing of them.
    const std::exception_ptr failure = std::exchange(page->failure, nullptr);
    std::vector<TextItem> words = std::move(page->words);
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
    return words;
}

bool RecognitionQueue::waitForRoom(std::size_t pages, const StatusCallback& onStatus) {
    if (m_pages.empty()) platform::fatal("recognition queue: no page to wait for");
    const std::shared_ptr<Page> page = m_pages.front();
    std::unique_lock lock(m_shared->mutex);
    while (page->state == Page::State::running) {
        if (unfinishedLocked() < pages) return true;
        awaitMove(lock, *page, onStatus);
    }
    return false;
}

void RecognitionQueue::awaitMove(std::unique_lock<std::mutex>& lock, const Page& page,
                                 const StatusCallback& onStatus) const {
    // Told as it stands now, then after every move, also one made while it was being told.
    const std::uint64_t seen = m_shared->moves;
    if (onStatus) {
        const Status now = statusLocked();
        lock.unlock();
        onStatus(now);
        lock.lock();
    }
    if (!m_shared->changed.wait(lock, platform::currentStopToken(), [&] {
            return page.state != Page::State::running || m_shared->moves != seen;
        })) {
        throw platform::Cancelled();
    }
}

std::size_t RecognitionQueue::unfinished() const {
    const std::lock_guard lock(m_shared->mutex);
    return unfinishedLocked();
}

std::size_t RecognitionQueue::unfinishedLocked() const {
    return static_cast<std::size_t>(std::count_if(
        m_pages.begin(), m_pages.end(), [](const auto& page) { return page->state != Page::State::done; }));
}

RecognitionQueue::Status RecognitionQueue::status() const {
    const std::lock_guard lock(m_shared->mutex);
    return statusLocked();
}

RecognitionQueue::Status RecognitionQueue::statusLocked() const {
    Status status{.pages = m_pages.size()};
    for (const auto& page : m_pages) {
        const bool finished = page->state == Page::State::done;
        status.finished += finished ? 1 : 0;
        status.recognised += finished ? 1.0 : page->progress;
    }
    return status;
}
}  // namespace mirovan
