#include "engine/reading/RecognitionQueue.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <utility>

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
    return chosenWorkers > 0 ? chosenWorkers : platform::ThreadPool::shared().threadCount();
}

struct RecognitionQueue::Page {
    enum class State { queued, running, done };
    Job job;
    State state = State::queued;
    std::vector<TextItem> words;
    std::exception_ptr failure;
};

struct RecognitionQueue::Shared {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool abandoned = false;   // the caller has gone: queued pages must not start
    std::size_t running = 0;  // pages a worker is recognising
};

RecognitionQueue::RecognitionQueue()
    : m_shared(std::make_shared<Shared>()), m_workers(RecognitionWorkers::current()) {}

RecognitionQueue::~RecognitionQueue() {
    // Pages that have started are waited for, so none outlives the call; after a cancellation
    // the recogniser gives them up within a word.
    std::unique_lock lock(m_shared->mutex);
    m_shared->abandoned = true;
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
                words = claimed();
            } catch (...) {
                failure = std::current_exception();  // handed to the caller by takeFirst
            }
            {
                const std::lock_guard lock(shared->mutex);
                page->words = std::move(words);
                page->failure = std::move(failure);
                page->state = Page::State::done;
                --shared->running;
            }
            shared->changed.notify_all();
        },
        platform::currentStopToken());
}

std::vector<TextItem> RecognitionQueue::takeFirst() {
    if (m_pages.empty()) platform::fatal("recognition queue: no page to take");
    const std::shared_ptr<Page> page = std::move(m_pages.front());
    m_pages.pop_front();
    std::unique_lock lock(m_shared->mutex);
    if (page->state == Page::State::queued) {
        platform::checkCancellation();
        page->state = Page::State::running;
        const Job job = std::move(page->job);
        lock.unlock();
        return job();
    }
    if (!m_shared->changed.wait(
            lock, platform::currentStopToken(), [&] { return page->state == Page::State::done; })) {
        throw platform::Cancelled();
    }
    // Taken out under the lock, so the worker that lets go of the page last frees nothing of them.
    const std::exception_ptr failure = std::exchange(page->failure, nullptr);
    std::vector<TextItem> words = std::move(page->words);
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
    return words;
}
}  // namespace mirovan
