#include "engine/reading/RecogniserPool.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include <malloc.h>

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

RecogniserPool::Lease::Lease(RecogniserPool& pool, std::unique_ptr<Engine> engine)
    : m_pool(&pool), m_engine(std::move(engine)) {}

RecogniserPool::Lease::~Lease() {
    if (m_engine) m_pool->giveBack(std::move(m_engine));
}

RecogniserPool::Scope::Scope(RecogniserPool& pool) : m_previous(installed.exchange(&pool)) {}

RecogniserPool::Scope::~Scope() { installed = m_previous; }

RecogniserPool::RecogniserPool(std::size_t capacity, std::chrono::milliseconds idleLimit, Loader loader,
                               std::unique_ptr<IdleTimer> timer)
    : m_capacity(std::max<std::size_t>(capacity, 1)),
      m_idleLimit(idleLimit),
      m_loader(std::move(loader)),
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
    return [] { return Recogniser::loadEngine(Recogniser::languages()); };
}

std::size_t RecogniserPool::defaultCapacity() {
    // Each engine holds about 140 MB of models and a page in work adds about 80 MB more: two
    // keep a long scan under 600 MB while they use two cores.
    const std::size_t cores = std::max(std::thread::hardware_concurrency(), 1U);
    return std::clamp<std::size_t>(cores / 2, 1, 2);
}

RecogniserPool::Lease RecogniserPool::acquire() {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait(lock, platform::currentStopToken(), [this] {
            return !m_idle.empty() || m_loaded < m_capacity;
        })) {
        throw platform::Cancelled();
    }
    ++m_lent;
    if (!m_idle.empty()) {
        std::unique_ptr<Engine> engine = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(*this, std::move(engine));
    }
    // Loaded outside the lock: it takes a while, and other recognitions may go on meanwhile.
    ++m_loaded;
    lock.unlock();
    std::unique_ptr<Engine> engine;
    try {
        engine = m_loader();
    } catch (...) {
        lock.lock();
        --m_loaded;
        const bool allIdle = --m_lent == 0 && !m_idle.empty();
        lock.unlock();
        m_changed.notify_all();
        if (allIdle) scheduleRelease();
        throw;
    }
    return Lease(*this, std::move(engine));
}

std::size_t RecogniserPool::loaded() const {
    const std::lock_guard lock(m_mutex);
    return m_loaded;
}

void RecogniserPool::giveBack(std::unique_ptr<Engine> engine) {
    bool allIdle = false;
    {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(engine));
        allIdle = --m_lent == 0;
    }
    m_changed.notify_all();
    if (allIdle) scheduleRelease();
}

void RecogniserPool::scheduleRelease() {
    // Each time the last lent engine comes back, the wait starts afresh.
    m_timer->schedule(m_idleLimit, [this] { releaseWhenIdle(); });
}

void RecogniserPool::releaseWhenIdle() {
    std::vector<std::unique_ptr<Engine>> released;
    {
        const std::lock_guard lock(m_mutex);
        // An engine lent since then comes back later and starts a new wait.
        if (m_lent > 0) return;
        released = std::move(m_idle);
        m_idle.clear();
        m_loaded -= released.size();
    }
    released.clear();
    // The models lie in many small blocks that the allocator would otherwise keep for reuse.
    ::malloc_trim(0);
}
}  // namespace mirovan
