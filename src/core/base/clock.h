#pragma once

#include <QDateTime>

// The one source of time. Tests install a clock they can move forward, so that
// 30, 60, 120 and 300 second limits are crossed without waiting.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds of a monotonic clock; only differences mean anything.
    virtual qint64 monotonicMs() const;
    // Local date and time.
    virtual QDateTime now() const;
    // Seconds since local midnight, with fractions (what timing code of the program uses).
    double secondsSinceMidnight() const;

    static Clock& instance();
    // Replaces the clock (tests); nullptr restores the system clock.
    static void setInstance(Clock* clock);
};

// A clock that runs with real time plus an offset that tests advance.
class AdjustableClock final : public Clock
{
public:
    qint64 monotonicMs() const override { return Clock::monotonicMs() + m_offsetMs; }
    QDateTime now() const override { return Clock::now().addMSecs(m_offsetMs); }
    void advanceSeconds(double seconds) { m_offsetMs += qint64(seconds * 1000.0); }

private:
    qint64 m_offsetMs = 0;
};

// A clock that runs a given number of times faster than real time from its creation, so
// that a whole process (the command line under test) crosses its time limits quickly.
class RatedClock final : public Clock
{
public:
    explicit RatedClock(double rate);
    qint64 monotonicMs() const override;
    QDateTime now() const override;

private:
    double m_rate;
    qint64 m_startMs;
    QDateTime m_start;
};
