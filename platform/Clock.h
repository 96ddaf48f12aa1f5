#pragma once

namespace platform {
/// A day of the Gregorian calendar.
struct CalendarDay {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
};

/// Where "now" comes from; tests install a fixed clock.
class Clock {
public:
    virtual ~Clock() = default;
    /// Seconds since 2001-01-01 00:00 UTC.
    [[nodiscard]] virtual double now() const = 0;
    /// The current year in the local time zone.
    [[nodiscard]] virtual int currentYear() const;
    /// Today in the local time zone.
    [[nodiscard]] CalendarDay today() const;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] double now() const override;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(double now) : m_now(now) {}
    [[nodiscard]] double now() const override { return m_now; }

private:
    double m_now;
};

/// The process-wide clock: the system clock unless a `ScopedClock` replaced it.
[[nodiscard]] const Clock& clock();

/// Replaces the process-wide clock for its lifetime (tests).
class ScopedClock {
public:
    explicit ScopedClock(const Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    const Clock* m_previous;
};
}  // namespace platform
