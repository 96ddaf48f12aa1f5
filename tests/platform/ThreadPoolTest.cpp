/*
 * Checks that ThreadPool runs its jobs, passes results and exceptions through futures, and gives
 * each job the stop token it was submitted with. Jobs call checkCancellation without an argument,
 * so they can see a stop request only through the token installed on the thread that runs them.
 */
#include "platform/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Cancellation.h"

using namespace platform;

TEST(ThreadPoolTest, RunsEveryJob) {
    std::atomic<int> sum = 0;
    std::vector<std::future<void>> futures;
    {
        // Leaving the block destroys the pool, which must finish the queued jobs first: the sum is
        // read before any future is waited for. The counter and the futures are declared outside
        // because they are used after the pool.
        ThreadPool pool(3);
        EXPECT_EQ(pool.threadCount(), 3u);
        for (int i = 1; i <= 100; ++i) futures.push_back(pool.submit([&sum, i] { sum += i; }));
    }
    EXPECT_EQ(sum, 5050);
    for (auto& future : futures) EXPECT_NO_THROW(future.get());
}

TEST(ThreadPoolTest, InstallsEachJobsStopToken) {
    ThreadPool pool(2);
    std::stop_source stopped;
    stopped.request_stop();
    auto cancelled = pool.submit([] { checkCancellation(); }, stopped.get_token());
    EXPECT_THROW(cancelled.get(), Cancelled);
    std::stop_source running;
    auto finished = pool.submit([] { checkCancellation(); }, running.get_token());
    EXPECT_NO_THROW(finished.get());
    // A token left behind by the first job would cancel this one if it ran on the same thread.
    auto noToken = pool.submit([] { checkCancellation(); });
    EXPECT_NO_THROW(noToken.get());
}

TEST(ThreadPoolTest, HandsAJobsExceptionToItsFuture) {
    // With a single thread, the second job has to run on the one that met the exception.
    ThreadPool pool(1);
    auto failing = pool.submit([] { throw std::runtime_error("broken"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    auto next = pool.submit([] {});
    EXPECT_NO_THROW(next.get());  // the thread survived
}

TEST(ThreadPoolTest, SharesOnePoolWithAThreadPerHardwareThread) {
    ThreadPool& shared = ThreadPool::shared();
    EXPECT_EQ(&shared, &ThreadPool::shared());
    // hardware_concurrency may return 0 when the number is unknown; the pool still needs one
    // thread.
    EXPECT_EQ(shared.threadCount(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(ThreadPoolTest, HandsTheCallersStopTokenOnToAJob) {
    std::stop_source stop;
    const TaskScope scope(stop.get_token());
    // currentStopToken is read here, on the submitting thread, where the scope has installed the
    // token, and not inside the job.
    EXPECT_NO_THROW(ThreadPool::shared().submit([] { checkCancellation(); }, currentStopToken()).get());
    stop.request_stop();
    EXPECT_THROW(ThreadPool::shared().submit([] { checkCancellation(); }, currentStopToken()).get(),
                 Cancelled);
}
