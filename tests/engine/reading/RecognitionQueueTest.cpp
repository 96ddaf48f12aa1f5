#include "engine/reading/RecognitionQueue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Cancellation.h"

namespace mirovan {
namespace {
std::vector<TextItem> wordsOf(std::string text) { return {TextItem{.text = std::move(text)}}; }

/// A gate the test opens once; jobs wait at it.
class Gate {
public:
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

TEST(RecognitionQueueTest, HandsResultsBackInQueueOrderWhateverOrderTheyFinishIn) {
    const RecognitionWorkers workers(4);
    RecognitionQueue queue;
    EXPECT_EQ(queue.workers(), 4u);
    Gate firstMayFinish;
    std::atomic<int> finished = 0;
    queue.submit([&](const auto&) {
        firstMayFinish.pass();
        ++finished;
        return wordsOf("first");
    });
    for (int page = 1; page < 4; ++page) {
        queue.submit([&, page](const auto&) {
            if (++finished == 3) firstMayFinish.open();  // the first page finishes last
            return wordsOf("page " + std::to_string(page));
        });
    }
    EXPECT_EQ(queue.takeFirst(), wordsOf("first"));
    for (int page = 1; page < 4; ++page)
        EXPECT_EQ(queue.takeFirst(), wordsOf("page " + std::to_string(page)));
}

TEST(RecognitionQueueTest, RunsEveryPageOnTheCallersThreadWithOneWorker) {
    const RecognitionWorkers workers(1);
    RecognitionQueue queue;
    std::vector<std::thread::id> threads;
    for (int page = 0; page < 3; ++page) {
        queue.submit([&](const auto&) {
            threads.push_back(std::this_thread::get_id());
            return std::vector<TextItem>{};
        });
    }
    EXPECT_TRUE(threads.empty());  // nothing runs before it is needed
    for (int page = 0; page < 3; ++page) (void)queue.takeFirst();
    EXPECT_EQ(threads, std::vector<std::thread::id>(3, std::this_thread::get_id()));
}

TEST(RecognitionQueueTest, CarriesAWorkersExceptionToTheCaller) {
    const RecognitionWorkers workers(3);
    RecognitionQueue queue;
    queue.submit([](const auto&) { return wordsOf("fine"); });
    queue.submit([](const auto&) -> std::vector<TextItem> { throw std::runtime_error("page broke"); });
    queue.submit([](const auto&) { return wordsOf("after"); });
    EXPECT_EQ(queue.takeFirst(), wordsOf("fine"));
    try {
        (void)queue.takeFirst();
        FAIL() << "the exception was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "page broke");
    }
    EXPECT_EQ(queue.takeFirst(), wordsOf("after"));
}

TEST(RecognitionQueueTest, StartsNoQueuedPageOnceCancelledAndStopsWaiting) {
    // The first page runs until the test lets it go; the others wait in the pool behind it.
    const RecognitionWorkers workers(4);
    std::stop_source stop;
    const platform::TaskScope scope(stop.get_token());
    Gate started;
    Gate release;
    std::atomic<int> laterPagesStarted = 0;
    {
        RecognitionQueue queue;
        queue.submit([&](const auto&) {
            started.open();
            release.pass();
            return std::vector<TextItem>{};
        });
        started.pass();
        stop.request_stop();
        for (int page = 1; page < 4; ++page) {
            queue.submit([&](const auto&) {
                ++laterPagesStarted;
                return std::vector<TextItem>{};
            });
        }
        // Waiting for the running page ends with the cancellation, not with the page.
        EXPECT_THROW((void)queue.takeFirst(), platform::Cancelled);
        // A queued page is not run on the caller's thread either.
        EXPECT_THROW((void)queue.takeFirst(), platform::Cancelled);
        release.open();
    }  // the queue waits for the running page, not for the queued ones
    EXPECT_EQ(laterPagesStarted, 0);
}
}  // namespace
}  // namespace mirovan
