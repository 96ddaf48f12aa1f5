#include "engine/reading/RecognitionQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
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

TEST(RecognitionQueueTest, TellsTheWaitingCallerHowFarEveryQueuedPageHasGot) {
    // The first page gets halfway and waits; the second finishes: the caller, waiting for the
    // first, hears of both on its own thread.
    const RecognitionWorkers workers(2);
    RecognitionQueue queue;
    Gate firstStarted;
    Gate firstMayFinish;
    queue.submit([&](const RecognitionQueue::PageProgress& progress) {
        firstStarted.open();
        progress(0.5);
        firstMayFinish.pass();
        return wordsOf("first");
    });
    queue.submit([](const RecognitionQueue::PageProgress& progress) {
        progress(0.25);
        return wordsOf("second");
    });
    firstStarted.pass();  // on a worker: the caller would otherwise recognise it itself
    std::vector<RecognitionQueue::Status> heard;
    std::vector<std::thread::id> threads;
    const auto words = queue.takeFirst([&](const RecognitionQueue::Status& status) {
        heard.push_back(status);
        threads.push_back(std::this_thread::get_id());
        if (status == RecognitionQueue::Status{.pages = 2, .finished = 1, .recognised = 1.5})
            firstMayFinish.open();
    });
    EXPECT_EQ(words, wordsOf("first"));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), (RecognitionQueue::Status{.pages = 2, .finished = 1, .recognised = 1.5}));
    EXPECT_EQ(threads, std::vector<std::thread::id>(threads.size(), std::this_thread::get_id()));
    EXPECT_EQ(queue.status(), (RecognitionQueue::Status{.pages = 1, .finished = 1, .recognised = 1.0}));
}

TEST(RecognitionQueueTest, TellsTheCallerHowFarThePageItRecognisesItselfHasGot) {
    const RecognitionWorkers workers(1);
    RecognitionQueue queue;
    queue.submit([](const RecognitionQueue::PageProgress& progress) {
        progress(0.25);
        progress(0.2);  // never backwards
        progress(0.75);
        return wordsOf("only");
    });
    std::vector<double> heard;
    EXPECT_EQ(
        queue.takeFirst([&](const RecognitionQueue::Status& status) { heard.push_back(status.recognised); }),
        wordsOf("only"));
    EXPECT_EQ(heard, (std::vector<double>{0.25, 0.75}));
}

TEST(RecognitionQueueTest, TellsTheCallerWaitingForASlowPageWhenThereIsRoomToDrawAnother) {
    // The first page runs until the test lets it go; the second finishes: with room for two
    // unfinished pages, the caller may draw a third while the first is still read.
    const RecognitionWorkers workers(2);
    RecognitionQueue queue;
    Gate firstStarted;
    Gate firstMayFinish;
    Gate secondMayFinish;
    queue.submit([&](const auto&) {
        firstStarted.open();
        firstMayFinish.pass();
        return wordsOf("first");
    });
    queue.submit([&](const auto&) {
        secondMayFinish.pass();
        return wordsOf("second");
    });
    firstStarted.pass();
    EXPECT_EQ(queue.unfinished(), 2u);
    auto room = std::async(std::launch::async, [&] { return queue.waitForRoom(2); });
    EXPECT_EQ(room.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    secondMayFinish.open();
    EXPECT_TRUE(room.get());
    EXPECT_EQ(queue.unfinished(), 1u);
    EXPECT_TRUE(queue.waitForRoom(2));
    // Without room, the wait ends with the first page.
    auto done = std::async(std::launch::async, [&] { return queue.waitForRoom(1); });
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    firstMayFinish.open();
    EXPECT_FALSE(done.get());
    EXPECT_EQ(queue.takeFirst(), wordsOf("first"));
    EXPECT_EQ(queue.takeFirst(), wordsOf("second"));
}

TEST(RecognitionQueueTest, LeavesAPageNoWorkerStartedToTheCallerWithoutWaiting) {
    // With one worker nothing runs before it is needed, and with room or not the caller is told
    // to take the page itself.
    const RecognitionWorkers workers(1);
    RecognitionQueue queue;
    queue.submit([](const auto&) { return wordsOf("only"); });
    EXPECT_FALSE(queue.waitForRoom(1));
    EXPECT_FALSE(queue.waitForRoom(5));
    EXPECT_EQ(queue.unfinished(), 1u);
    EXPECT_EQ(queue.takeFirst(), wordsOf("only"));
    EXPECT_EQ(queue.unfinished(), 0u);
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
