#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/reading/Recogniser.h"

namespace mirovan {
/// Runs one action after a delay, for the recogniser pool's idle release.
class IdleTimer {
public:
    virtual ~IdleTimer() = default;
    /// Runs `action` once, `delay` from now, in place of an action scheduled before and not run
    /// yet. The action runs on a thread of the timer's, never inside `schedule`.
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

/// The program's timer: one thread that waits on the steady clock, started on first use.
class SteadyIdleTimer final : public IdleTimer {
public:
    SteadyIdleTimer() = default;
    ~SteadyIdleTimer() override;
    SteadyIdleTimer(const SteadyIdleTimer&) = delete;
    SteadyIdleTimer& operator=(const SteadyIdleTimer&) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override;

private:
    void run(std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::chrono::steady_clock::time_point m_due{};
    std::function<void()> m_action;
    std::uint64_t m_generation = 0;  // counts schedules, so a wait sees that it was replaced
    std::jthread m_thread;           // last: stopped and joined before the members it reads go
};

/// A timer that moves only when told, for tests: due actions run on the thread that moves it.
class ManualIdleTimer final : public IdleTimer {
public:
    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override;
    /// Moves the timer on by `time` and runs the action when it has become due.
    void advance(std::chrono::milliseconds time);
    [[nodiscard]] bool pending() const;

private:
    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_now{0};
    std::chrono::milliseconds m_due{0};
    std::function<void()> m_action;
};

/// The Tesseract engines that every recognition of the process shares, each loaded with the
/// models of some languages: at most `capacity()` lent at once, within a memory limit that the
/// loaded engines' models and the pictures they read count against, and all of them unloaded
/// once none has been used for the idle limit, so a program that has read its scans gives
/// their memory back. Idle engines are unloaded to make room, the least recently used first.
class RecogniserPool {
public:
    using Engine = Recogniser::Engine;
    /// Loads a new engine with the models `languages` ("eng+nor"); throws `RecognitionError`
    /// when it cannot.
    using Loader = std::function<std::unique_ptr<Engine>(const std::string& languages)>;

    /// One engine lent for one recognition; gives it back when it goes.
    class Lease {
    public:
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        [[nodiscard]] Engine& engine() const { return *m_engine; }

    private:
        friend class RecogniserPool;
        Lease(RecogniserPool& pool, std::string languages, std::size_t pageMegabytes,
              std::unique_ptr<Engine> engine);
        RecogniserPool* m_pool;
        std::string m_languages;
        std::size_t m_pageMegabytes;
        std::unique_ptr<Engine> m_engine;
    };

    /// Room that a picture drawn to be read holds outside the engines, counted against the memory
    /// limit from when it is drawn until it goes; gives it back when it goes.
    class Picture {
    public:
        Picture(Picture&& other) noexcept
            : m_pool(std::exchange(other.m_pool, nullptr)), m_megabytes(other.m_megabytes) {}
        Picture& operator=(Picture&&) = delete;
        ~Picture();

    private:
        friend class RecogniserPool;
        Picture(RecogniserPool& pool, std::size_t megabytes) : m_pool(&pool), m_megabytes(megabytes) {}
        RecogniserPool* m_pool;
        std::size_t m_megabytes;
    };

    /// Installs `pool` as the process's current one for its lifetime (tests, benchmarks).
    class Scope {
    public:
        explicit Scope(RecogniserPool& pool);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RecogniserPool* m_previous;
    };

    static constexpr std::chrono::seconds defaultIdleLimit{30};
    /// Measured: one language's models hold about 14 MB, and Tesseract's work on a picture about
    /// 3.4 bytes a pixel with one model (28 MB for an A4 page at 300 dpi) and 0.6 more for each
    /// further model, which reads the words the others read unsurely (74 MB with ten).
    static constexpr std::size_t megabytesPerModel = 14;
    static constexpr std::int64_t tenthsOfBytesPerPixel = 34;
    static constexpr std::int64_t tenthsOfBytesPerPixelPerFurtherModel = 6;
    /// A picture drawn to be read holds a byte a pixel, and as much again once prepared.
    static constexpr std::int64_t pictureBytesPerPixel = 2;
    /// A letter page at 300 dpi.
    static constexpr std::int64_t pagePixels = std::int64_t{2550} * 3300;
    /// What the engines and the pictures drawn for them may hold at once: eight engines of one
    /// language each reading a letter page at 300 dpi beside the eight pictures drawn after them,
    /// or the models of every preferred language reading one beside three and those pictures; once
    /// no picture waits, two of every language. The rest of the program is not counted, so the
    /// limit was set by measuring: a 20-page scan at 200 dpi on eight cores peaks at about 550 MB.
    static constexpr std::size_t defaultMemoryLimit = 480;

    RecogniserPool(std::size_t capacity, std::chrono::milliseconds idleLimit, Loader loader,
                   std::unique_ptr<IdleTimer> timer, std::size_t memoryLimit = defaultMemoryLimit);
    ~RecogniserPool();
    RecogniserPool(const RecogniserPool&) = delete;
    RecogniserPool& operator=(const RecogniserPool&) = delete;

    /// The pool recognitions use: the one a `Scope` installed, else the program's, which holds
    /// `defaultCapacity()` engines at work.
    [[nodiscard]] static RecogniserPool& current();
    /// The cores this process may run on, at least one.
    [[nodiscard]] static std::size_t defaultCapacity();
    /// Loads engines with Tesseract's models, as the program's pool does.
    [[nodiscard]] static Loader preferredModels();
    /// What the models of `languages` count against the memory limit, in megabytes.
    [[nodiscard]] static std::size_t modelMegabytes(std::string_view languages);
    /// What reading a picture of `pixels` with the models of `languages` counts, in megabytes.
    [[nodiscard]] static std::size_t pageMegabytes(std::int64_t pixels, std::string_view languages);

    /// An engine of `languages` to read a picture of `pixels` with: an idle one, or a newly
    /// loaded one, while fewer than `capacity()` are lent and the memory limit leaves room (after
    /// unloading other idle engines, the least recently used first); otherwise
    /// waits for an engine to come back. One recognition is always let in, however large.
    /// Throws `RecognitionError` when loading fails and `platform::Cancelled` when the task is
    /// cancelled while it waits.
    [[nodiscard]] Lease acquire(const std::string& languages, std::int64_t pixels = pagePixels);
    /// Starts loading an engine of `languages` on a thread of its own, to lend once loaded, when
    /// none of them is idle or loading and the memory limit leaves room for it beside the engines
    /// loaded; an `acquire` of them meanwhile waits for it rather than loading another. For a
    /// recognition known to come, so that its engine loads while its picture is drawn and prepared.
    void warm(const std::string& languages);
    /// Counts a picture of `pixels` drawn to be read against the memory limit while it is held;
    /// never waits, as the picture is there already.
    [[nodiscard]] Picture holdPicture(std::int64_t pixels);
    [[nodiscard]] std::size_t capacity() const { return m_capacity; }
    /// Engines loaded, lent or idle.
    [[nodiscard]] std::size_t loaded() const;

private:
    struct Idle {
        std::string languages;
        std::unique_ptr<Engine> engine;
    };
    void giveBack(std::string languages, std::size_t pageMegabytes, std::unique_ptr<Engine> engine);
    /// With the lock held: forgets one engine lent with these megabytes.
    void forgetLentLoad(std::size_t models, std::size_t page);
    /// On a warmer's thread: loads the engine `warm` counted, and leaves it idle.
    void loadWarmed(const std::string& languages);
    void scheduleRelease();
    void releaseWhenIdle();

    const std::size_t m_capacity;
    const std::chrono::milliseconds m_idleLimit;
    const Loader m_loader;
    const std::size_t m_memoryLimit;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::vector<Idle> m_idle;            // the most recently given back last
    std::size_t m_loaded = 0;            // lent, idle or being loaded
    std::size_t m_megabytes = 0;         // the loaded engines' models and the pictures being read
    std::vector<std::string> m_warming;  // languages of the engines `warm` is loading
    struct Waiting {
        std::uint64_t ticket;
        std::string languages;
        std::size_t page;  // megabytes
    };
    std::deque<Waiting> m_waiting;  // recognitions waiting for room, in the order they came
    std::uint64_t m_nextTicket = 0;
    struct LentLoad {
        std::size_t models;  // megabytes of the lent engine's models
        std::size_t page;    // and of its page
    };
    std::vector<LentLoad> m_lentLoads;   // one for each engine lent or being loaded
    std::size_t m_pictures = 0;          // megabytes of the pictures held, in `m_megabytes` too
    std::unique_ptr<IdleTimer> m_timer;  // its thread stops before the engines go
    struct Warmer {
        std::shared_ptr<std::atomic<bool>> done;  // set as its thread's last step
        std::jthread thread;
    };
    std::vector<Warmer> m_warmers;  // last: joined before anything they touch goes
};
}  // namespace mirovan
