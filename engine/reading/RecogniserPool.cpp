#include "engine/reading/RecogniserPool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <thread>
#include <utility>

#include <malloc.h>
#include <sched.h>

#include "platform/Cancellation.h"

namespace mirovan {
namespace {
std::atomic<RecogniserPool*> installed = nullptr;
}  // namespace

SteadyIdleTimer::~SteadyIdleTimer() = default;

void SteadyIdleTimer::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
    {
        const std::lock_guard lock(m_mutex);
        m_due = std::chrono::steady_clock::now() + delay;
        m_action = std::move(action);
        ++m_generation;
        if (!m_thread.joinable()) m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    m_changed.notify_all();
}

void SteadyIdleTimer::run(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        if (!m_action) {
            m_changed.wait(lock, stop, [this] { return static_cast<bool>(m_action); });
            continue;
        }
        const std::uint64_t generation = m_generation;
        // True when a new schedule replaced this one; false when it fell due or the timer stops.
        if (m_changed.wait_until(lock, stop, m_due, [&] { return m_generation != generation; })) continue;
        if (stop.stop_requested()) return;
        const std::function<void()> action = std::exchange(m_action, nullptr);
        lock.unlock();
        action();
        lock.lock();
    }
}

void ManualIdleTimer::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
    const std::lock_guard lock(m_mutex);
    m_due = m_now + delay;
    m_action = std::move(action);
}

void ManualIdleTimer::advance(std::chrono::milliseconds time) {
    std::function<void()> due;
    {
        const std::lock_guard lock(m_mutex);
        m_now += time;
        if (m_action && m_now >= m_due) due = std::exchange(m_action, nullptr);
    }
    if (due) due();
}

bool ManualIdleTimer::pending() const {
    const std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_action);
}

RecogniserPool::Lease::Lease(RecogniserPool& pool, std::string languages, std::size_t pageMegabytes,
                             std::unique_ptr<Engine> engine)
    : m_pool(&pool),
      m_languages(std::move(languages)),
      m_pageMegabytes(pageMegabytes),
      m_engine(std::move(engine)) {}

RecogniserPool::Lease::~Lease() {
    if (m_engine) m_pool->giveBack(std::move(m_languages), m_pageMegabytes, std::move(m_engine));
}

RecogniserPool::Picture::~Picture() {
    if (m_pool == nullptr) return;
    {
        const std::lock_guard lock(m_pool->m_mutex);
        m_pool->m_megabytes -= m_megabytes;
        m_pool->m_pictures -= m_megabytes;
    }
    m_pool->m_changed.notify_all();
}

RecogniserPool::Picture RecogniserPool::holdPicture(std::int64_t pixels) {
    constexpr std::int64_t megabyte = std::int64_t{1} << 20;
    const auto megabytes = static_cast<std::size_t>(
        (std::max<std::int64_t>(pixels, 0) * pictureBytesPerPixel + megabyte - 1) / megabyte);
    const std::lock_guard lock(m_mutex);
    m_megabytes += megabytes;
    m_pictures += megabytes;
    return Picture(*this, megabytes);
}

RecogniserPool::Scope::Scope(RecogniserPool& pool) : m_previous(installed.exchange(&pool)) {}

RecogniserPool::Scope::~Scope() { installed = m_previous; }

RecogniserPool::RecogniserPool(std::size_t capacity, std::chrono::milliseconds idleLimit, Loader loader,
                               std::unique_ptr<IdleTimer> timer, std::size_t memoryLimit)
    : m_capacity(std::max<std::size_t>(capacity, 1)),
      m_idleLimit(idleLimit),
      m_loader(std::move(loader)),
      m_memoryLimit(memoryLimit),
      m_timer(std::move(timer)) {}

RecogniserPool::~RecogniserPool() = default;

RecogniserPool& RecogniserPool::current() {
    if (RecogniserPool* pool = installed.load()) return *pool;
    // Never destroyed: a recognition still running while the program exits must not find it gone.
    static RecogniserPool* const program = new RecogniserPool(
        defaultCapacity(), defaultIdleLimit, preferredModels(), std::make_unique<SteadyIdleTimer>());
    return *program;
}

RecogniserPool::Loader RecogniserPool::preferredModels() {
    return [](const std::string& languages) { return Recogniser::loadEngine(languages); };
}

std::size_t RecogniserPool::defaultCapacity() {
    // The cores the process may run on, which a container or `taskset` may narrow.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(CPU_COUNT(&cores), 1);
    return std::max(std::thread::hardware_concurrency(), 1U);
}

std::size_t RecogniserPool::modelMegabytes(std::string_view languages) {
    const auto models = static_cast<std::size_t>(std::count(languages.begin(), languages.end(), '+')) + 1;
    return models * megabytesPerModel;
}

std::size_t RecogniserPool::pageMegabytes(std::int64_t pixels, std::string_view languages) {
    constexpr std::int64_t tenthsOfAMegabyte = std::int64_t{10} << 20;
    const auto furtherModels = static_cast<std::int64_t>(modelMegabytes(languages) / megabytesPerModel) - 1;
    const std::int64_t tenths = tenthsOfBytesPerPixel + furtherModels * tenthsOfBytesPerPixelPerFurtherModel;
    return static_cast<std::size_t>((std::max<std::int64_t>(pixels, 0) * tenths + tenthsOfAMegabyte - 1) /
                                    tenthsOfAMegabyte);
}

RecogniserPool::Lease RecogniserPool::acquire(const std::string& languages, std::int64_t pixels) {
    // 1. Lend an idle engine of these languages, unloading other idle engines until its page fits;
    // 2. else unload idle engines until a new one fits, and load it; 3. else wait for an engine to
    // come back.
    const std::size_t page = pageMegabytes(pixels, languages);
    const std::size_t models = modelMegabytes(languages);
    std::vector<Idle> unloaded;  // freed outside the lock
    std::unique_lock lock(m_mutex);
    const auto idleOfTheseLanguages = [&] {
        return std::find_if(
            m_idle.rbegin(), m_idle.rend(), [&](const Idle& idle) { return idle.languages == languages; });
    };
    const auto warmingOf = [&](const std::string& models) {
        return std::find(m_warming.begin(), m_warming.end(), models) != m_warming.end() &&
               std::none_of(
                   m_idle.begin(), m_idle.end(), [&](const Idle& idle) { return idle.languages == models; });
    };
    // A recognition waiting for room goes before those that come after it, as long as the room
    // it waits for is held by recognitions of fewer models than its own: a page of many models,
    // which needs the most room and is the longest to read, is otherwise passed over by every
    // smaller one while it waits. One waiting for another of its size to come back, or for an
    // engine being warmed, holds up no other.
    std::optional<std::uint64_t> ticket;
    const auto fitsBesideItsPeers = [&](const Waiting& waiting) {
        const std::size_t itsModels = modelMegabytes(waiting.languages);
        std::size_t held = itsModels + waiting.page + m_pictures;
        for (const LentLoad& lent : m_lentLoads) {
            if (lent.models >= itsModels) held += lent.models + lent.page;
        }
        return held <= m_memoryLimit;
    };
    const auto behindAnother = [&] {
        const auto first = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& waiting) {
            return !warmingOf(waiting.languages);
        });
        return first != m_waiting.end() && (!ticket || first->ticket != *ticket) &&
               fitsBesideItsPeers(*first);
    };
    // Idle engines give way to the page as to a new engine: engines left idle by a busier
    // moment would otherwise hold the room of the pages that wait.
    const auto ready = [&] {
        if (m_lentLoads.size() >= m_capacity) return false;
        // An engine of these languages that is being warmed comes sooner than a new one.
        if (warmingOf(languages)) return false;
        if (behindAnother()) return false;
        if (m_lentLoads.empty()) return true;
        std::size_t idleModels = 0;
        for (const Idle& idle : m_idle) idleModels += modelMegabytes(idle.languages);
        const std::size_t added = idleOfTheseLanguages() != m_idle.rend() ? 0 : models;
        if (added == 0) idleModels -= models;  // the one lent stays
        return m_megabytes - idleModels + added + page <= m_memoryLimit;
    };
    const auto unloadIdleWhile = [&](std::size_t needed) {
        while (m_megabytes + needed > m_memoryLimit && !m_idle.empty()) {
            m_megabytes -= modelMegabytes(m_idle.front().languages);
            --m_loaded;
            unloaded.push_back(std::move(m_idle.front()));
            m_idle.erase(m_idle.begin());
        }
    };
    const auto freeUnloaded = [&] {
        if (unloaded.empty()) return;
        unloaded.clear();
        ::malloc_trim(0);
    };
    if (!ready()) {
        ticket = m_nextTicket++;
        m_waiting.push_back(Waiting{.ticket = *ticket, .languages = languages, .page = page});
        // However the wait ends, the next in line is told it may be first now.
        const struct LeaveTheLine {
            RecogniserPool& pool;
            std::uint64_t ticket;
            ~LeaveTheLine() {
                std::erase_if(pool.m_waiting,
                              [this](const Waiting& waiting) { return waiting.ticket == ticket; });
                pool.m_changed.notify_all();
            }
        } leave{*this, *ticket};
        if (!m_changed.wait(lock, platform::currentStopToken(), ready)) throw platform::Cancelled();
    }
    m_lentLoads.push_back(LentLoad{.models = models, .page = page});
    if (const auto idle = idleOfTheseLanguages(); idle != m_idle.rend()) {
        std::unique_ptr<Engine> engine = std::move(idle->engine);
        m_idle.erase(std::next(idle).base());
        unloadIdleWhile(page);
        m_megabytes += page;
        lock.unlock();
        freeUnloaded();
        return Lease(*this, languages, page, std::move(engine));
    }
    m_megabytes += page;
    unloadIdleWhile(models);
    // Loaded outside the lock: it takes a while, and other recognitions may go on meanwhile.
    ++m_loaded;
    m_megabytes += models;
    lock.unlock();
    freeUnloaded();
    std::unique_ptr<Engine> engine;
    try {
        engine = m_loader(languages);
    } catch (...) {
        lock.lock();
        --m_loaded;
        m_megabytes -= models + page;
        forgetLentLoad(models, page);
        const bool allIdle = m_lentLoads.empty() && !m_idle.empty();
        lock.unlock();
        m_changed.notify_all();
        if (allIdle) scheduleRelease();
        throw;
    }
    return Lease(*this, languages, page, std::move(engine));
}

void RecogniserPool::warm(const std::string& languages) {
    const std::size_t models = modelMegabytes(languages);
    const std::lock_guard lock(m_mutex);
    const bool idle = std::any_of(
        m_idle.begin(), m_idle.end(), [&](const Idle& engine) { return engine.languages == languages; });
    if (idle || std::find(m_warming.begin(), m_warming.end(), languages) != m_warming.end() ||
        m_megabytes + models > m_memoryLimit)
        return;
    ++m_loaded;
    m_megabytes += models;
    m_warming.push_back(languages);
    // Those that have finished are joined at once.
    std::erase_if(m_warmers, [](const Warmer& warmer) { return warmer.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_warmers.push_back(Warmer{.done = done, .thread = std::jthread([this, languages, done] {
                                                 loadWarmed(languages);
                                                 *done = true;
                                             })});
}

void RecogniserPool::loadWarmed(const std::string& languages) {
    std::unique_ptr<Engine> engine;
    try {
        engine = m_loader(languages);
    } catch (const RecognitionError&) {
        // The recognition that comes loads it again, and says why it cannot.
    }
    bool allIdle = false;
    {
        const std::lock_guard lock(m_mutex);
        m_warming.erase(std::find(m_warming.begin(), m_warming.end(), languages));
        if (engine) {
            m_idle.push_back(Idle{.languages = languages, .engine = std::move(engine)});
        } else {
            --m_loaded;
            m_megabytes -= modelMegabytes(languages);
        }
        allIdle = m_lentLoads.empty() && !m_idle.empty();
    }
    m_changed.notify_all();
    if (allIdle) scheduleRelease();
}

std::size_t RecogniserPool::loaded() const {
    const std::lock_guard lock(m_mutex);
    return m_loaded;
}

void RecogniserPool::giveBack(std::string languages, std::size_t pageMegabytes,
                              std::unique_ptr<Engine> engine) {
    bool allIdle = false;
    {
        const std::lock_guard lock(m_mutex);
        m_megabytes -= pageMegabytes;
        forgetLentLoad(modelMegabytes(languages), pageMegabytes);
        m_idle.push_back(Idle{.languages = std::move(languages), .engine = std::move(engine)});
        allIdle = m_lentLoads.empty();
    }
    m_changed.notify_all();
    if (allIdle) scheduleRelease();
}

void RecogniserPool::forgetLentLoad(std::size_t models, std::size_t page) {
    const auto lent = std::find_if(m_lentLoads.begin(), m_lentLoads.end(), [&](const LentLoad& load) {
        return load.models == models && load.page == page;
    });
    if (lent != m_lentLoads.end()) m_lentLoads.erase(lent);
}

void RecogniserPool::scheduleRelease() {
    // Each time the last lent engine comes back, the wait starts afresh.
    m_timer->schedule(m_idleLimit, [this] { releaseWhenIdle(); });
}

void RecogniserPool::releaseWhenIdle() {
    std::vector<Idle> released;
    {
        const std::lock_guard lock(m_mutex);
        // An engine lent since then comes back later and starts a new wait.
        if (!m_lentLoads.empty()) return;
        released = std::move(m_idle);
        m_idle.clear();
        m_loaded -= released.size();
        for (const Idle& idle : released) m_megabytes -= modelMegabytes(idle.languages);
    }
    released.clear();
    // The models lie in many small blocks that the allocator would otherwise keep for reuse.
    ::malloc_trim(0);
}
}  // namespace mirovan
