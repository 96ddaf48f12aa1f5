#include "engine/reading/RecogniserPool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>

#include <gtest/gtest.h>

#include "engine/reading/Recogniser.h"
#include "platform/Cancellation.h"

// The pool's bookkeeping, with empty engines: lending, waiting, and giving the
// engines up once they have been idle for the limit.
namespace mirovan {
namespace {
using std::chrono::seconds;

struct Pool {
    explicit Pool(std::size_t capacity) {
        auto manual = std::make_unique<ManualIdleTimer>();
        timer = manual.get();
        pool.emplace(
            capacity,
            seconds(30),
            [this] {
                ++loads;
                if (failLoading) throw RecognitionError("no models");
                return std::make_unique<Recogniser::Engine>();
            },
            std::move(manual));
    }
    std::atomic<int> loads = 0;
    bool failLoading = false;
    ManualIdleTimer* timer = nullptr;
    std::optional<RecogniserPool> pool;
};

TEST(RecogniserPoolTest, LendsAnIdleEngineBeforeLoadingAnother) {
    Pool fixture(2);
    Recogniser::Engine* first = nullptr;
    {
        const auto lease = fixture.pool->acquire();
        first = &lease.engine();
    }
    const auto again = fixture.pool->acquire();
    EXPECT_EQ(&again.engine(), first);
    const auto second = fixture.pool->acquire();  // the first is lent: a second is loaded
    EXPECT_NE(&second.engine(), first);
    EXPECT_EQ(fixture.loads, 2);
    EXPECT_EQ(fixture.pool->loaded(), 2u);
}

TEST(RecogniserPoolTest, WaitsForALentEngineWhenAllAreLoaded) {
    Pool fixture(1);
    std::optional<RecogniserPool::Lease> lent = fixture.pool->acquire();
    Recogniser::Engine* engine = &lent->engine();
    auto waiting = std::async(std::launch::async, [&] { return &fixture.pool->acquire().engine(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    lent.reset();
    EXPECT_EQ(waiting.get(), engine);
    EXPECT_EQ(fixture.loads, 1);
}

TEST(RecogniserPoolTest, StopsWaitingWhenTheTaskIsCancelled) {
    Pool fixture(1);
    const auto lent = fixture.pool->acquire();
    std::stop_source stop;
    stop.request_stop();
    const platform::TaskScope scope(stop.get_token());
    EXPECT_THROW((void)fixture.pool->acquire(), platform::Cancelled);
}

TEST(RecogniserPoolTest, UnloadsEveryEngineOnceNoneWasUsedForTheIdleLimit) {
    Pool fixture(2);
    {
        const auto first = fixture.pool->acquire();
        const auto second = fixture.pool->acquire();
    }
    fixture.timer->advance(seconds(29));
    EXPECT_EQ(fixture.pool->loaded(), 2u);
    fixture.timer->advance(seconds(1));
    EXPECT_EQ(fixture.pool->loaded(), 0u);
    (void)fixture.pool->acquire();  // the next recognition loads afresh
    EXPECT_EQ(fixture.loads, 3);
}

TEST(RecogniserPoolTest, CountsTheIdleTimeFromTheLastRecognition) {
    Pool fixture(2);
    std::optional<RecogniserPool::Lease> longRecognition = fixture.pool->acquire();
    (void)fixture.pool->acquire();
    EXPECT_FALSE(fixture.timer->pending());  // one engine is still lent
    fixture.timer->advance(seconds(60));
    EXPECT_EQ(fixture.pool->loaded(), 2u);

    longRecognition.reset();
    fixture.timer->advance(seconds(20));
    (void)fixture.pool->acquire();  // used again: the wait starts over
    fixture.timer->advance(seconds(20));
    EXPECT_EQ(fixture.pool->loaded(), 2u);
    fixture.timer->advance(seconds(10));
    EXPECT_EQ(fixture.pool->loaded(), 0u);
}

TEST(RecogniserPoolTest, GivesUpTheSlotOfAnEngineThatCouldNotBeLoaded) {
    Pool fixture(1);
    fixture.failLoading = true;
    EXPECT_THROW((void)fixture.pool->acquire(), RecognitionError);
    EXPECT_EQ(fixture.pool->loaded(), 0u);
    fixture.failLoading = false;
    (void)fixture.pool->acquire();  // does not wait for the failed one
    EXPECT_EQ(fixture.loads, 2);
}
}  // namespace
}  // namespace mirovan
