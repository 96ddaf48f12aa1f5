#include "engine/reading/RecogniserPool.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/reading/Recogniser.h"
#include "platform/Cancellation.h"

// The pool's bookkeeping, with empty engines: lending, waiting, keeping within the memory
// limit, and giving the engines up once they have been idle for the limit.
namespace mirovan {
namespace {
using std::chrono::seconds;

struct Pool {
    explicit Pool(std::size_t capacity, std::size_t memoryLimit = RecogniserPool::defaultMemoryLimit) {
        auto manual = std::make_unique<ManualIdleTimer>();
        timer = manual.get();
        pool.emplace(
            capacity,
            seconds(30),
            [this](const std::string& languages) {
                if (whileLoading) whileLoading();
                ++loads;
                loadedLanguages.push_back(languages);
                if (failLoading) throw RecognitionError("no models");
                return std::make_unique<Recogniser::Engine>();
            },
            std::move(manual),
            memoryLimit);
    }
    std::function<void()> whileLoading;  // runs on the loading thread before each load
    std::atomic<int> loads = 0;
    std::vector<std::string> loadedLanguages;
    bool failLoading = false;
    ManualIdleTimer* timer = nullptr;
    std::optional<RecogniserPool> pool;
};

TEST(RecogniserPoolTest, LendsAnIdleEngineBeforeLoadingAnother) {
    Pool fixture(2);
    Recogniser::Engine* first = nullptr;
    {
        const auto lease = fixture.pool->acquire("eng");
        first = &lease.engine();
    }
    const auto again = fixture.pool->acquire("eng");
    EXPECT_EQ(&again.engine(), first);
    const auto second = fixture.pool->acquire("eng");  // the first is lent: a second is loaded
    EXPECT_NE(&second.engine(), first);
    EXPECT_EQ(fixture.loads, 2);
    EXPECT_EQ(fixture.pool->loaded(), 2u);
}

TEST(RecogniserPoolTest, WaitsForALentEngineWhenAllAreLoaded) {
    Pool fixture(1);
    std::optional<RecogniserPool::Lease> lent = fixture.pool->acquire("eng");
    Recogniser::Engine* engine = &lent->engine();
    auto waiting = std::async(std::launch::async, [&] { return &fixture.pool->acquire("eng").engine(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    lent.reset();
    EXPECT_EQ(waiting.get(), engine);
    EXPECT_EQ(fixture.loads, 1);
}

TEST(RecogniserPoolTest, StopsWaitingWhenTheTaskIsCancelled) {
    Pool fixture(1);
    const auto lent = fixture.pool->acquire("eng");
    std::stop_source stop;
    stop.request_stop();
    const platform::TaskScope scope(stop.get_token());
    EXPECT_THROW((void)fixture.pool->acquire("eng"), platform::Cancelled);
}

TEST(RecogniserPoolTest, UnloadsEveryEngineOnceNoneWasUsedForTheIdleLimit) {
    Pool fixture(2);
    {
        const auto first = fixture.pool->acquire("eng");
        const auto second = fixture.pool->acquire("eng");
    }
    fixture.timer->advance(seconds(29));
    EXPECT_EQ(fixture.pool->loaded(), 2u);
    fixture.timer->advance(seconds(1));
    EXPECT_EQ(fixture.pool->loaded(), 0u);
    (void)fixture.pool->acquire("eng");  // the next recognition loads afresh
    EXPECT_EQ(fixture.loads, 3);
}

TEST(RecogniserPoolTest, CountsTheIdleTimeFromTheLastRecognition) {
    Pool fixture(2);
    std::optional<RecogniserPool::Lease> longRecognition = fixture.pool->acquire("eng");
    (void)fixture.pool->acquire("eng");
    EXPECT_FALSE(fixture.timer->pending());  // one engine is still lent
    fixture.timer->advance(seconds(60));
    EXPECT_EQ(fixture.pool->loaded(), 2u);

    longRecognition.reset();
    fixture.timer->advance(seconds(20));
    (void)fixture.pool->acquire("eng");  // used again: the wait starts over
    fixture.timer->advance(seconds(20));
    EXPECT_EQ(fixture.pool->loaded(), 2u);
    fixture.timer->advance(seconds(10));
    EXPECT_EQ(fixture.pool->loaded(), 0u);
}

TEST(RecogniserPoolTest, GivesUpTheSlotOfAnEngineThatCouldNotBeLoaded) {
    Pool fixture(1);
    fixture.failLoading = true;
    EXPECT_THROW((void)fixture.pool->acquire("eng"), RecognitionError);
    EXPECT_EQ(fixture.pool->loaded(), 0u);
    fixture.failLoading = false;
    (void)fixture.pool->acquire("eng");  // does not wait for the failed one
    EXPECT_EQ(fixture.loads, 2);
}
TEST(RecogniserPoolTest, LendsAnEngineOfTheLanguagesAskedFor) {
    Pool fixture(4);
    Recogniser::Engine* german = nullptr;
    {
        const auto english = fixture.pool->acquire("eng");
        german = &fixture.pool->acquire("deu").engine();
    }
    EXPECT_EQ(&fixture.pool->acquire("deu").engine(), german);
    (void)fixture.pool->acquire("eng+deu");
    EXPECT_EQ(fixture.loadedLanguages, (std::vector<std::string>{"eng", "deu", "eng+deu"}));
}

TEST(RecogniserPoolTest, UnloadsTheLeastRecentlyUsedIdleEnginesToStayWithinItsMemory) {
    // Room for the models of two languages, reading pictures of no pixels.
    Pool fixture(4, 2 * RecogniserPool::modelMegabytes("eng"));
    (void)fixture.pool->acquire("eng", 0);
    (void)fixture.pool->acquire("deu", 0);
    EXPECT_EQ(fixture.pool->loaded(), 2u);
    (void)fixture.pool->acquire("fra", 0);  // in place of the English one, used longest ago
    EXPECT_EQ(fixture.pool->loaded(), 2u);
    (void)fixture.pool->acquire("deu", 0);
    EXPECT_EQ(fixture.loads, 3);
    (void)fixture.pool->acquire("eng+nor", 0);  // in place of both
    EXPECT_EQ(fixture.pool->loaded(), 1u);
}

TEST(RecogniserPoolTest, WaitsForMemoryThatTheEnginesAtWorkHold) {
    // Room for two engines of one language, each reading a page.
    const std::size_t page = RecogniserPool::pageMegabytes(RecogniserPool::pagePixels, "eng");
    Pool fixture(4, 2 * (RecogniserPool::modelMegabytes("eng") + page));
    std::optional<RecogniserPool::Lease> english = fixture.pool->acquire("eng");
    const auto german = fixture.pool->acquire("deu");
    auto waiting =
        std::async(std::launch::async, [&] { return fixture.pool->acquire("fra").engine().handle(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    english.reset();
    (void)waiting.get();
    EXPECT_EQ(fixture.pool->loaded(), 2u);
}

TEST(RecogniserPoolTest, UnloadsOtherIdleEnginesToLendAnIdleOneForAPage) {
    // Room for two engines each reading a page. Three engines were loaded at a busier moment;
    // idle, they must not hold the room of the pages that come after.
    const std::size_t page = RecogniserPool::pageMegabytes(RecogniserPool::pagePixels, "eng");
    Pool fixture(4, 2 * (RecogniserPool::modelMegabytes("eng") + page));
    {
        const auto first = fixture.pool->acquire("eng", 0);
        const auto second = fixture.pool->acquire("eng", 0);
        const auto third = fixture.pool->acquire("eng", 0);
    }
    std::optional<RecogniserPool::Lease> reading = fixture.pool->acquire("eng");
    auto next = std::async(std::launch::async, [&] { return &fixture.pool->acquire("eng").engine(); });
    const std::future_status status = next.wait_for(std::chrono::seconds(10));
    reading.reset();  // lets a pool that waits for it go on
    EXPECT_EQ(status, std::future_status::ready);
    (void)next.get();
    EXPECT_EQ(fixture.loads, 3);
    EXPECT_EQ(fixture.pool->loaded(), 2u);
}

TEST(RecogniserPoolTest, LetsEveryCoreReadAPageInOneLanguageWithinTheDefaultLimit) {
    // Issue 99: at five bytes a pixel the limit let six of eight cores read a page.
    Pool fixture(8);
    std::vector<RecogniserPool::Lease> reading;
    for (int page = 0; page < 7; ++page) reading.push_back(fixture.pool->acquire("eng"));
    auto eighth = std::async(std::launch::async, [&] { return &fixture.pool->acquire("eng").engine(); });
    const std::future_status status = eighth.wait_for(std::chrono::seconds(10));
    reading.clear();  // lets a pool that waits for them go on
    EXPECT_EQ(status, std::future_status::ready);
    (void)eighth.get();
}

TEST(RecogniserPoolTest, CountsAPageReadInMoreLanguagesAsLarger) {
    const std::size_t oneLanguage = RecogniserPool::pageMegabytes(RecogniserPool::pagePixels, "eng");
    const std::size_t tenLanguages =
        RecogniserPool::pageMegabytes(RecogniserPool::pagePixels, "eng+nor+swe+dan+deu+nld+fra+spa+ita+por");
    EXPECT_GT(tenLanguages, 2 * oneLanguage);
    EXPECT_EQ(RecogniserPool::pageMegabytes(0, "eng+deu"), 0u);
}

TEST(RecogniserPoolTest, LendsTheEngineItWarmsRatherThanLoadingAnother) {
    Pool fixture(4);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    fixture.whileLoading = [released] { released.wait(); };
    fixture.pool->warm("eng+deu");
    fixture.pool->warm("eng+deu");  // loading already
    auto reader = std::async(std::launch::async, [&] { return &fixture.pool->acquire("eng+deu").engine(); });
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    (void)reader.get();
    EXPECT_EQ(fixture.loads, 1);
    EXPECT_EQ(fixture.pool->loaded(), 1u);
}

TEST(RecogniserPoolTest, WarmsNoEngineThatTheMemoryLimitLeavesNoRoomFor) {
    Pool fixture(4, RecogniserPool::modelMegabytes("eng+deu") - 1);
    fixture.pool->warm("eng+deu");
    EXPECT_EQ(fixture.pool->loaded(), 0u);
    (void)fixture.pool->acquire("eng+deu");  // one recognition is always let in
    EXPECT_EQ(fixture.loads, 1);
}

TEST(RecogniserPoolTest, LetsAnEngineWhoseWarmingFailedBeLoadedByItsRecognition) {
    Pool fixture(4);
    fixture.failLoading = true;
    fixture.pool->warm("eng+deu");
    EXPECT_THROW((void)fixture.pool->acquire("eng+deu"), RecognitionError);
    EXPECT_EQ(fixture.pool->loaded(), 0u);
}

constexpr const char* everyLanguage = "eng+nor+swe+dan+deu+nld+fra+spa+ita+por";

/// What an engine of `languages` and its page count.
std::size_t readingMegabytes(const std::string& languages) {
    return RecogniserPool::modelMegabytes(languages) +
           RecogniserPool::pageMegabytes(RecogniserPool::pagePixels, languages);
}

/// True when `waiting` is done within a while: long enough for a pool that need not wait.
template <typename T>
bool comesSoon(std::future<T>& waiting) {
    return waiting.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

template <typename T>
bool staysWaiting(std::future<T>& waiting) {
    return waiting.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
}

TEST(RecogniserPoolTest, LetsALargePageInBeforeSmallerOnesThatCameAfterIt) {
    // Room for a page in every language beside one in English. Issue 99: the English pages that
    // kept coming took every engine given back, and the page of every language waited for the
    // last of them.
    Pool fixture(8, readingMegabytes(everyLanguage) + readingMegabytes("eng"));
    std::optional<RecogniserPool::Lease> first = fixture.pool->acquire("eng");
    std::optional<RecogniserPool::Lease> second = fixture.pool->acquire("eng");
    auto large = std::async(std::launch::async, [&] { return fixture.pool->acquire(everyLanguage); });
    ASSERT_TRUE(staysWaiting(large));
    auto small = std::async(std::launch::async, [&] { return fixture.pool->acquire("eng"); });
    EXPECT_TRUE(staysWaiting(small));  // it would fit beside the two, but the large page came first
    first.reset();
    EXPECT_TRUE(comesSoon(large));
    EXPECT_TRUE(staysWaiting(small));
    second.reset();
    EXPECT_TRUE(comesSoon(small));
    (void)large.get();
    (void)small.get();
}

TEST(RecogniserPoolTest, LetsSmallerPagesByWhileALargeOneWaitsForAnotherOfItsSize) {
    Pool fixture(8, readingMegabytes(everyLanguage) + 2 * readingMegabytes("eng"));
    std::optional<RecogniserPool::Lease> large = fixture.pool->acquire(everyLanguage);
    auto another = std::async(std::launch::async, [&] { return fixture.pool->acquire(everyLanguage); });
    ASSERT_TRUE(staysWaiting(another));
    auto small = std::async(std::launch::async, [&] { return fixture.pool->acquire("eng"); });
    EXPECT_TRUE(comesSoon(small));
    (void)small.get();
    large.reset();
    EXPECT_TRUE(comesSoon(another));
    (void)another.get();
}

TEST(RecogniserPoolTest, CountsThePicturesDrawnForItsEnginesUntilTheyGo) {
    Pool fixture(8, 2 * readingMegabytes("eng") + 10);
    const auto reading = fixture.pool->acquire("eng");
    // A letter page at 300 dpi holds some 16 MB drawn and prepared.
    std::optional<RecogniserPool::Picture> drawn = fixture.pool->holdPicture(RecogniserPool::pagePixels);
    auto next = std::async(std::launch::async, [&] { return fixture.pool->acquire("eng"); });
    ASSERT_TRUE(staysWaiting(next));
    drawn.reset();
    EXPECT_TRUE(comesSoon(next));
    (void)next.get();
}

TEST(RecogniserPoolTest, LetsOneEngineInHoweverLarge) {
    Pool fixture(2, 1);
    (void)fixture.pool->acquire("eng+nor+deu");
    EXPECT_EQ(fixture.pool->loaded(), 1u);
}
}  // namespace
}  // namespace mirovan
